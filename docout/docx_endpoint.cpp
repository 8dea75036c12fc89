#include "common/json.h"
#include "docout/docx.h"
#include "host/desktop.h"
#include "storage/naming.h"

ApiResult apiDocx(const Request& req) {
  auto body = readDocxRequest(req.body);
  if (!body) return apiFail(std::string(badBody));

  // Built before a name is taken, so a failed build leaves nothing in the output folder.
  DocxBytes built = makeDocx(body->doc.title, body->doc.credit, body->doc.blocks, body->doc.pics);
  if (built.error) return apiFail(std::string(docxFailed));

  auto path = writeExport(body->name, ".docx", built.bytes);
  if (!path) return apiFail(std::string(docxFailed));
  openFile(*path);
  return apiValue("{\"path\":" + jsonQuote(*path) + "}");
}
