#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/json.h"
#include "docout/docx.h"
#include "host/desktop.h"
#include "storage/naming.h"

namespace {

// The name was reserved as an empty file; the package goes into that same file.
bool writeAll(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

ApiResult apiDocx(const Request& req) {
  auto body = readDocxRequest(req.body);
  if (!body) return apiFail(std::string(badBody));

  // Built before a name is taken, so a failed build leaves nothing in the output folder.
  DocxBytes built = makeDocx(body->doc.title, body->doc.credit, body->doc.blocks);
  if (built.error) return apiFail(std::string(docxFailed));

  FreePath target = exportPath(body->name, ".docx");
  if (!target.error.empty()) return apiFail(std::string(docxFailed));
  if (!writeAll(target.path, built.bytes)) {
    // A partial package would only fail to open later; better no file than a broken one.
    ::unlink(target.path.c_str());
    return apiFail(std::string(docxFailed));
  }
  openFile(target.path);
  return apiValue("{\"path\":" + jsonQuote(target.path) + "}");
}
