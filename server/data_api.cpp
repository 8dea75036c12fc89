// Placeholder until the data and file endpoints are written.
#include "server/data_api.h"

ApiResult apiPing(const Request&) { return apiOk(); }
ApiResult apiState(const Request&) { return apiFail("not built yet"); }
ApiResult apiAccept(const Request&) { return apiFail("not built yet"); }
ApiResult apiDraft(const Request&) { return apiFail("not built yet"); }
ApiResult apiData(const Request&) { return apiFail("not built yet"); }
ApiResult apiBackupFile(const Request&) { return apiFail("not built yet"); }
ApiResult apiCsv(const Request&) { return apiFail("not built yet"); }
ApiResult apiBackups(const Request&) { return apiFail("not built yet"); }
ApiResult apiBackupRead(const Request&) { return apiFail("not built yet"); }
ApiResult apiFolder(const Request&) { return apiFail("not built yet"); }
ApiResult apiLink(const Request&) { return apiFail("not built yet"); }
Response goSite(const Request&) { return noContent(); }
Response alive(const Request&) { return noContent(); }
