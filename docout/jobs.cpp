#include "docout/jobs.h"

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
std::mutex jobsLock;

}  // namespace

std::string newID() { return randomHex(10); }

std::string addJobAt(std::optional<std::string> data, std::optional<std::vector<std::string>> parts,
                     std::chrono::system_clock::time_point now) {
  std::string id = newID();
  std::lock_guard<std::mutex> hold(jobsLock);
  for (auto it = jobTable.begin(); it != jobTable.end();) {
    if (now - it->second.Made > jobMaxAge)
      it = jobTable.erase(it);
    else
      ++it;
  }
  jobTable[id] = Job{std::move(data), std::move(parts), now};
  return id;
}

std::string addJob(std::optional<std::string> data, std::optional<std::vector<std::string>> parts) {
  return addJobAt(std::move(data), std::move(parts), std::chrono::system_clock::now());
}

std::optional<Job> getJob(const std::string& id) {
  std::lock_guard<std::mutex> hold(jobsLock);
  auto it = jobTable.find(id);
  if (it == jobTable.end()) return std::nullopt;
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
                          parts.set ? std::optional<std::vector<std::string>>(std::move(parts.list))
                                    : std::nullopt);
  std::string url = "http://" + listenAddr() + "/kit?auto=1&job=" + id;
  // The answer must not wait for the browser to start.
  try {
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
