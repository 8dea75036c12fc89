#include "server/data_api.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "common/json.h"
#include "host/desktop.h"
#include "host/files.h"
#include "host/settings.h"
#include "server/body.h"
#include "server/json_scan.h"
#include "storage/backups.h"
#include "storage/locations.h"
#include "storage/naming.h"
#include "storage/prefs.h"
#include "storage/safe_write.h"

namespace {

constexpr std::string_view saveFailed = "השמירה לא הצליחה";
constexpr std::string_view notFound = "לא נמצא";
constexpr std::string_view badLink = "קישור לא תקין";
constexpr std::string_view staleSave = "הטפסים שונו בינתיים בחלון אחר";
constexpr std::string_view unreadableData = "קובץ הטפסים שבמחשב לא נקרא. נסו שוב.";

// The revision of data.json that this process handed out last, guarded by dataLock. A save is taken
// only from the document of that revision, so a window that missed another window's save cannot
// overwrite it.
std::uint64_t dataRevision = 1;
// Set, under dataLock, when a window was told there is no document because data.json holds no JSON
// value: the save that replaces it first keeps it among the backups, for whatever can be saved of it.
bool keepDamaged = false;

// data.json and its backups are written by one save at a time; so is draft.json, whose temporary
// file two drafts at once would share.
std::mutex dataLock;
std::mutex draftLock;

bool jsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The JSON value a stored file holds, judged by the same reader that accepted it from the page, so
// whatever a save took in is read back; a failure when the file is unreadable or not one JSON value.
// Its UTF-8 is not judged: a file saved before saves were checked for it holds the user's forms.
Result<std::string> storedJSON(const std::string& path) {
  auto content = readFile(path);
  if (!content) return content;
  JsonScan span = scanJson(*content, false, false);
  if (!span.ok) return Fault{path + " does not hold a JSON value"};
  for (std::size_t i = span.end; i < content->size(); ++i)
    if (!jsonSpace((*content)[i])) return Fault{path + " holds more than one JSON value"};
  return content->substr(span.begin, span.end - span.begin);
}

// Why a stored file gave no JSON value: it is missing, it is there but cannot be read (held by
// another program, say), or it was read and holds something else.
enum class NoValue { Missing, Unreadable, Damaged };
NoValue whyNoValue(const std::string& path) {
  auto status = fileStatus(path);
  if (!status) return NoValue::Unreadable;
  if (status->kind == FileStatus::Missing) return NoValue::Missing;
  return readFile(path) ? NoValue::Damaged : NoValue::Unreadable;
}

// YYYY-MM-DD, or YYYY-MM-DD_HHMMSS for a document kept before a replace.
bool dayShape(std::string_view day) {
  if (day.size() != 10 && day.size() != 17) return false;
  for (std::size_t i = 0; i < day.size(); ++i) {
    char c = day[i];
    if (i == 4 || i == 7) {
      if (c != '-') return false;
    } else if (i == 10) {
      if (c != '_') return false;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

std::string pathAnswer(const std::string& path) { return "{\"path\":" + jsonQuote(path) + "}"; }

}  // namespace

ApiResult apiPing(const Request&) { return apiOk(); }

ApiResult apiState(const Request&) {
  Prefs prefs = loadPrefs();
  auto draft = storedJSON(draftPath());
  std::uint64_t rev = 0;
  bool unreadable = false;
  auto data = [&] {
    // The document and its revision as one pair.
    std::lock_guard<std::mutex> hold(dataLock);
    rev = dataRevision;
    auto stored = storedJSON(dataPath());
    if (!stored) {
      NoValue why = whyNoValue(dataPath());
      unreadable = why == NoValue::Unreadable;
      if (why == NoValue::Damaged) keepDamaged = true;
    }
    return stored;
  }();
  // Told as no document at all, the window would start empty and its first save would replace the
  // forms that could not be read.
  if (unreadable) return apiFail(std::string(unreadableData));
  std::string out = "{\"prefs\":" + prefsJSON(prefs);
  out += ",\"draft\":" + (draft ? *draft : std::string("null"));
  out += ",\"data\":" + (data ? *data : std::string("null"));
  out += ",\"folder\":" + jsonQuote(folderName);
  out += ",\"version\":" + jsonQuote(appVersion);
  out += ",\"docs\":" + jsonQuote(outputDir());
  out += ",\"rev\":" + std::to_string(rev);
  out += "}";
  return apiValue(std::move(out));
}

ApiResult apiAccept(const Request&) {
  if (auto failed = updatePrefs([](Prefs& prefs) { prefs.accepted = true; })) return apiFail(*failed);
  return apiOk();
}

ApiResult apiDraft(const Request& req) {
  std::string_view raw;
  if (decodeRaw(req, raw)) return apiFail(std::string(badBody));
  std::lock_guard<std::mutex> hold(draftLock);
  if (auto failed = writeFileSafe(draftPath(), raw)) return apiFail(*failed);
  return apiOk();
}

ApiResult apiData(const Request& req) {
  std::string_view raw;
  if (decodeRaw(req, raw)) return apiFail(std::string(badBody));
  // Without a revision (callers other than the program's pages) the save is taken as it comes.
  const std::string from = req.param("rev");
  const bool keep = req.param("keep") == "1";
  std::lock_guard<std::mutex> hold(dataLock);
  if (!from.empty() && from != std::to_string(dataRevision)) return apiConflict(std::string(staleSave));
  if ((keep || keepDamaged) && keepBackup()) return apiFail(std::string(saveFailed));
  const std::string path = dataPath();
  if (writeFileSafe(path, raw)) return apiFail(std::string(saveFailed));
  keepDamaged = false;
  ++dataRevision;
  dailyBackup(path, raw);
  return apiValue("{\"ok\":true,\"rev\":" + std::to_string(dataRevision) + "}");
}

ApiResult apiBackupFile(const Request& req) {
  BodyField name{BodyField::Text, "name"};
  BodyField data{BodyField::Raw, "data"};
  if (decodeBody(req, {&name, &data})) return apiFail(std::string(badBody));
  auto path = writeExport(name.text, backupExt, data.raw);
  if (!path) return apiFail(std::string(saveFailed));
  selectInFolder(*path);
  return apiValue(pathAnswer(*path));
}

ApiResult apiCsv(const Request& req) {
  BodyField name{BodyField::Text, "name"};
  BodyField text{BodyField::Text, "text"};
  if (decodeBody(req, {&name, &text})) return apiFail(std::string(badBody));
  auto path = writeExport(name.text, ".csv", "\xEF\xBB\xBF" + text.text);
  if (!path) return apiFail(std::string(saveFailed));
  openFile(*path);
  return apiValue(pathAnswer(*path));
}

ApiResult apiBackups(const Request&) {
  const std::string folder = backupDir();
  auto names = folderNames(folder);
  std::string out = "[";
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string& name = *it;
    if (name.size() < 5 || !name.starts_with("data-") || !name.ends_with(".json")) continue;
    auto status = fileStatus(joinPath(folder, name));
    std::uint64_t size = status ? status->size : 0;
    if (out.size() > 1) out += ',';
    out += "{\"day\":" + jsonQuote(std::string_view(name).substr(5, name.size() - 10)) +
           ",\"size\":" + std::to_string(size) + "}";
  }
  out += "]";
  return apiValue(std::move(out));
}

ApiResult apiBackupRead(const Request& req) {
  BodyField day{BodyField::Text, "day"};
  if (decodeBody(req, {&day})) return apiFail(std::string(notFound));
  // The fixed shape leaves no room for a path element in the name.
  if (!dayShape(day.text)) return apiFail(std::string(notFound));
  auto value = storedJSON(joinPath(backupDir(), "data-" + day.text + ".json"));
  if (!value) return apiFail(std::string(notFound));
  return apiValue(std::move(*value));
}

ApiResult apiFolder(const Request&) {
  openFile(outputDir());
  return apiOk();
}

ApiResult apiLink(const Request& req) {
  BodyField url{BodyField::Text, "url"};
  if (decodeBody(req, {&url})) return apiFail(std::string(badBody));
  if (!url.text.starts_with("https://")) return apiFail(std::string(badLink));
  openBrowser(url.text);
  return apiOk();
}

Response goSite(const Request&) {
  // Any page may call this route, which needs no token: a page calling it in a loop must not fill
  // the desktop with tabs.
  static std::mutex lock;
  static std::optional<std::chrono::steady_clock::time_point> last;
  auto now = std::chrono::steady_clock::now();
  bool open = false;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!last || now - *last >= siteOpenGap) {
      last = now;
      open = true;
    }
  }
  if (open) openBrowser(std::string(siteAddress));
  return noContent();
}

Response alive(const Request&) { return noContent(); }
