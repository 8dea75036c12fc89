/*
 * Keeps print and PDF jobs in an in-memory table and serves the pages filled from them. apiPrint
 * stores the decoded body as a job and opens a window on /kit with its id; kitRoute looks that id
 * up and fills the page. The table and its byte count share one mutex, so they change together.
 */
#include "docout/jobs.h"

#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "common/random.h"
#include "host/app_state.h"
#include "host/desktop.h"
#include "host/settings.h"
#include "server/body.h"
#include "server/page.h"
#include "server/pieces.h"

namespace {

// Jobs live only in memory: a copies window reloaded after a restart finds nothing, by design.
std::map<std::string, Job> jobTable;
std::size_t jobBytes = 0;  // of the jobs' data and parts, kept beside the table
std::mutex jobsLock;

std::size_t jobSize(const Job& job) {
  return (job.Data ? job.Data->size() : 0) + (job.Parts ? job.Parts->size() : 0);
}

// Call with jobsLock held. The size is subtracted first because erasing destroys the job it is
// measured from.
void dropJob(std::map<std::string, Job>::iterator it) {
  jobBytes -= jobSize(it->second);
  jobTable.erase(it);
}

}  // namespace

std::string newID() { return randomHex(10); }

std::string addJobAt(std::optional<std::string> data, std::optional<std::string> parts,
                     std::chrono::system_clock::time_point now) {
  std::string id = newID();
  Job job{std::move(data), std::move(parts), now};
  // Measured before the job is moved into the table, while it still holds its texts.
  const std::size_t size = jobSize(job);
  std::lock_guard<std::mutex> hold(jobsLock);
  for (auto it = jobTable.begin(); it != jobTable.end();) {
    // Taken before dropJob, which invalidates the erased iterator.
    auto next = std::next(it);
    if (now - it->second.Made > jobMaxAge) dropJob(it);
    it = next;
  }
  // On a repeated id emplace would keep the old job, so that one goes first, along with its bytes.
  if (auto same = jobTable.find(id); same != jobTable.end()) dropJob(same);
  // Jobs come from the user's own windows, but a window can send many large ones.
  while (!jobTable.empty() && jobBytes + size > jobTableLimit) {
    // The map is ordered by id, not age, so the oldest takes a full scan. A job larger than the
    // limit empties the table and is still stored.
    auto oldest = jobTable.begin();
    for (auto it = jobTable.begin(); it != jobTable.end(); ++it)
      if (it->second.Made < oldest->second.Made) oldest = it;
    dropJob(oldest);
  }
  jobTable.emplace(id, std::move(job));
  jobBytes += size;
  return id;
}

std::string addJob(std::optional<std::string> data, std::optional<std::string> parts) {
  return addJobAt(std::move(data), std::move(parts), std::chrono::system_clock::now());
}

std::optional<Job> getJob(const std::string& id) {
  std::lock_guard<std::mutex> hold(jobsLock);
  auto it = jobTable.find(id);
  if (it == jobTable.end()) return std::nullopt;
  // A copy, so it stays valid after the lock is released and the job is dropped.
  return it->second;
}

std::size_t jobCount() {
  std::lock_guard<std::mutex> hold(jobsLock);
  return jobTable.size();
}

Response kitRoute(const Request& req) {
  std::string id = req.param("job");
  std::optional<Job> job = id.empty() ? std::nullopt : getJob(id);
  if (!job) return plainText(404, goneWindow);
  return writeHTML(fillPage(webPiece("ui/kit.html"), job->Data, job->Parts));
}

ApiResult apiPrint(const Request& req) {
  BodyField data{BodyField::Raw, "data"};
  BodyField parts{BodyField::TextList, "parts"};
  if (decodeBody(req, {&data, &parts})) return apiFail(std::string(badBody));

  std::string id = addJob(data.set ? std::optional<std::string>(std::move(data.raw)) : std::nullopt,
                          parts.set ? std::optional<std::string>(std::move(parts.raw)) : std::nullopt);
  std::string url = "http://" + listenAddr() + "/kit?auto=1&job=" + id;
  // The answer must not wait for the browser to start.
  try {
    // url is captured by value because the detached thread can outlive this call. An exception
    // leaving the thread would end the program, hence the inner catch.
    std::thread([url] {
      try {
        openApp(url, 1000, 800, true);
      } catch (...) {
      }
    }).detach();
  } catch (...) {
    openApp(url, 1000, 800, true);
  }
  return apiOk();
}
