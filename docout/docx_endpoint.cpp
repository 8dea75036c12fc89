#include "docout/docx_endpoint.h"

#include "common/json.h"
#include "docout/docx_description.h"
#include "docout/docx_package.h"
#include "host/desktop.h"
#include "storage/naming.h"

ApiResult apiDocx(const Request& req) {
  auto body = readDocxRequest(req.body);
  if (!body) return apiFail(std::string(badBody));

  // Built before a name is taken, so a failed build leaves nothing in the output folder.
  auto built = makeDocx(body->doc.title, body->doc.credit, body->doc.blocks, body->doc.pics);
  if (!built) return apiFail(std::string(docxFailed));

  auto path = writeExport(body->name, ".docx", *built);
  if (!path) return apiFail(std::string(docxFailed));
  openFile(*path);
  return apiValue("{\"path\":" + jsonQuote(*path) + "}");
}
