#include "docout/pdf.h"

#include <mutex>

#include "common/json.h"
#include "docout/jobs.h"
#include "docout/warm_pdf.h"
#include "host/app_state.h"
#include "host/desktop.h"
#include "host/files.h"
#include "host/folders.h"
#include "host/process.h"
#include "host/settings.h"
#include "server/body.h"
#include "storage/naming.h"

namespace {

// Lowers the export count on every way out of an export, faults included.
struct BusyScope {
  BusyScope() { setBusy(1); }
  ~BusyScope() { setBusy(-1); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

// Chromium lets one process at a time use a profile: a second headless run on the print profile
// gives up at once and writes nothing. Exports therefore take turns at the browser.
std::mutex pdfLock;

void removeQuietly(const std::string& path) { (void)removeFile(path); }

bool plausible(const std::string& path) {
  auto status = fileStatus(path);
  return status && status->kind == FileStatus::File && status->size >= pdfMinSize;
}

}  // namespace

Failure printPDF(const std::string& url, const std::string& target, std::chrono::milliseconds limit) {
  std::string browser = edgePath();
  if (browser.empty()) return std::string(noBrowser);

  std::string temporary = target + ".part.pdf";
  // A leftover from an interrupted run must not pass for this run's output.
  removeQuietly(temporary);
  auto deadline = std::chrono::steady_clock::now() + limit;

  // The browser kept running prints at once; where it fails, the one-process run does, within what
  // is left of the time.
  if (printWarm(browser, url, temporary, deadline) || !plausible(temporary)) {
    removeQuietly(temporary);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A run cut off at the deadline may have left a file half written: it never counts as output.
    RunEnd end = RunEnd::TimedOut;
    if (left.count() > 0) {
      std::lock_guard<std::mutex> turn(pdfLock);
      end = runWithDeadline(pdfCommand(browser, joinPath(localDir(), "print"), temporary, url), left).end;
    }
    if (end == RunEnd::TimedOut || !plausible(temporary)) {
      removeQuietly(temporary);
      return std::string(pdfFailed);
    }
  }
  return renameReplacing(temporary, target);
}

ApiResult apiPdfWarm(const Request&) {
  std::string browser = edgePath();
  if (!browser.empty()) warmUp(browser);
  return apiOk();
}

ApiResult exportPDF(const Request& req, std::chrono::milliseconds limit) {
  BodyField name{BodyField::Text, "name"};
  BodyField data{BodyField::Raw, "data"};
  BodyField parts{BodyField::TextList, "parts"};
  if (decodeBody(req, {&name, &data, &parts})) return apiFail(std::string(badBody));

  BusyScope busyScope;
  std::string whole;
  try {
    std::string id = addJob(data.set ? std::optional<std::string>(std::move(data.raw)) : std::nullopt,
                            parts.set ? std::optional<std::string>(std::move(parts.raw)) : std::nullopt);
    // The file is made under a temporary name of its own and takes its real one only once whole.
    auto temporary = exportTemporary(".pdf");
    if (!temporary) return apiFail(std::string(pdfFailed));
    whole = *temporary;

    std::string url = "http://" + listenAddr() + "/kit?job=" + id;
    if (Failure failed = printPDF(url, whole, limit)) {
      removeQuietly(whole + ".part.pdf");
      removeQuietly(whole);
      return apiFail(*failed);
    }
    auto target = publishExport(whole, name.text, ".pdf");
    if (!target) return apiFail(target.error());
    openFile(*target);
    return apiValue("{\"path\":" + jsonQuote(*target) + "}");
  } catch (...) {
    if (!whole.empty()) {
      removeQuietly(whole + ".part.pdf");
      removeQuietly(whole);
    }
    return apiFail(std::string(pdfFailed));
  }
}

ApiResult apiPdf(const Request& req) { return exportPDF(req, pdfLimit); }
