#pragma once
#include "server/frame.h"

// The data and file endpoints, each wrapped by apiRoute.
ApiResult apiPing(const Request& req);
ApiResult apiState(const Request& req);
ApiResult apiAccept(const Request& req);
ApiResult apiDraft(const Request& req);
ApiResult apiData(const Request& req);
ApiResult apiBackupFile(const Request& req);
ApiResult apiCsv(const Request& req);
ApiResult apiBackups(const Request& req);
ApiResult apiBackupRead(const Request& req);
ApiResult apiFolder(const Request& req);
ApiResult apiLink(const Request& req);

// Behind the host check only.
Response goSite(const Request& req);
Response alive(const Request& req);
