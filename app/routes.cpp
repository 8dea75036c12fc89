/*
 * Builds the table that maps request paths to handlers and wraps it in the two callbacks of an
 * Entry. Both callbacks hold the same immutable table through a shared pointer, so it lives as
 * long as either of them. Endpoints that return an ApiResult go in through apiRoute, while the
 * editor page, kitRoute, goSite and alive are entered as plain routes.
 */
#include "app/routes.h"

#include <chrono>
#include <memory>
#include <thread>

#include "docout/docx_endpoint.h"
#include "docout/jobs.h"
#include "docout/pdf.h"
#include "host/settings.h"
#include "server/data_api.h"
#include "server/frame.h"
#include "server/page.h"
#include "server/pieces.h"
#include "site/news.h"

Entry handler(QuitAction quit) {
  // The editor page is assembled once and then served unchanged for the life of the process.
  auto editor = std::make_shared<const std::string>(fillPage(webPiece("ui/editor.html"), std::nullopt, std::nullopt));
  // The quit waits on a detached thread so that this call can return apiOk first and the answer
  // has quitDelay to leave. The action is captured by copy because the thread outlives the call.
  Endpoint quitEndpoint = [quit](const Request&) {
    try {
      std::thread([quit] {
        std::this_thread::sleep_for(quitDelay);
        quit();
      }).detach();
    } catch (...) {
      // Without a thread for the delay, the quit that was asked for still happens.
      quit();
    }
    return apiOk();
  };
  // The "/" entry tests req.path itself, so another path that lands on it gets a 404 instead of
  // the editor page.
  auto routes = std::make_shared<const RouteTable>(RouteTable{
      {"/", [editor](const Request& req) { return req.path == "/" ? writeHTML(editor) : plainText(404, "404 page not found"); }},
      {"/kit", kitRoute},
      {"/api/ping", apiRoute(apiPing)},
      {"/api/state", apiRoute(apiState)},
      {"/api/accept", apiRoute(apiAccept)},
      {"/api/draft", apiRoute(apiDraft)},
      {"/api/data", apiRoute(apiData)},
      {"/api/backupfile", apiRoute(apiBackupFile)},
      {"/api/csv", apiRoute(apiCsv)},
      {"/api/backups", apiRoute(apiBackups)},
      {"/api/backupread", apiRoute(apiBackupRead)},
      {"/api/print", apiRoute(apiPrint)},
      {"/api/pdf", apiRoute(apiPdf)},
      {"/api/pdfwarm", apiRoute(apiPdfWarm)},
      {"/api/docx", apiRoute(apiDocx)},
      {"/api/folder", apiRoute(apiFolder)},
      {"/api/link", apiRoute(apiLink)},
      {"/api/news", apiRoute(apiNews)},
      {"/api/adseen", apiRoute(apiAdSeen)},
      {"/api/quit", apiRoute(quitEndpoint)},
      {"/gosite", goSite},
      {"/alive", alive},
  });
  return {[routes](const Request& head) { return admit(head, *routes); },
          [routes](const Request& req) { return checkHost(req, *routes); }};
}
