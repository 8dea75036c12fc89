#include "storage/prefs.h"

#include <mutex>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/text.h"
#include "host/files.h"
#include "storage/locations.h"
#include "storage/safe_write.h"

namespace {

std::mutex prefsLock;

bool sameKey(const rapidjson::Value& name, std::string_view want) {
  return keyMatches(std::string_view(name.GetString(), name.GetStringLength()), want);
}

template <class Writer>
bool writePrefs(Writer& out, const Prefs& prefs) {
  bool fine = out.StartObject() && out.Key("accepted") && out.Bool(prefs.accepted);
  if (fine && !prefs.seen.empty()) {
    fine = out.Key("seen") && out.StartObject();
    for (const auto& [id, mark] : prefs.seen) {
      if (!fine) break;
      fine = out.Key(id.data(), static_cast<rapidjson::SizeType>(id.size())) && out.Bool(mark);
    }
    fine = fine && out.EndObject();
  }
  return fine && out.EndObject();
}

Result<std::string> compactJSON(const Prefs& prefs) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>
      out(buffer);
  if (!writePrefs(out, prefs)) return Fault{"a key of seen is not valid UTF-8"};
  return std::string(buffer.GetString(), buffer.GetSize());
}

Prefs load() {
  Prefs prefs;
  auto content = readFile(prefsPath());
  // The reader would take a zero byte for the end of the text; JSON can hold none.
  if (!content || content->find('\0') != std::string::npos) return prefs;
  rapidjson::Document doc;
  constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
  doc.Parse<flags>(content->data(), content->size());
  if (doc.HasParseError() || !doc.IsObject()) return prefs;
  // Keys match without regard to letter case, the later of two winning, as in every body the
  // program reads.
  for (auto& member : doc.GetObject()) {
    if (sameKey(member.name, "accepted")) {
      if (member.value.IsBool()) prefs.accepted = member.value.GetBool();
    } else if (sameKey(member.name, "seen")) {
      if (member.value.IsNull()) {
        prefs.seen.clear();
      } else if (member.value.IsObject()) {
        prefs.seen.clear();
        for (auto& mark : member.value.GetObject()) {
          if (!mark.value.IsBool()) continue;
          prefs.seen[std::string(mark.name.GetString(), mark.name.GetStringLength())] =
              mark.value.GetBool();
        }
      }
    }
  }
  return prefs;
}

Failure save(const Prefs& prefs) {
  std::string text = mustJSON(prefs);
  // An empty file would silently drop the acceptance and every dismissed announcement.
  if (text.empty()) return std::string("cannot write the preferences as JSON");
  return writeFileSafe(prefsPath(), text);
}

}  // namespace

Prefs loadPrefs() {
  std::lock_guard<std::mutex> hold(prefsLock);
  return load();
}

Failure savePrefs(const Prefs& prefs) {
  std::lock_guard<std::mutex> hold(prefsLock);
  return save(prefs);
}

Failure updatePrefs(const std::function<void(Prefs&)>& change) {
  std::lock_guard<std::mutex> hold(prefsLock);
  Prefs prefs = load();
  change(prefs);
  return save(prefs);
}

std::string mustJSON(const Prefs& prefs) {
  // The pretty writer of this RapidJSON cannot check the encoding, so the compact one decides
  // whether the record can be written at all.
  if (!compactJSON(prefs)) return {};
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> out(buffer);
  out.SetIndent(' ', 1);
  if (!writePrefs(out, prefs)) return {};
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string prefsJSON(const Prefs& prefs) {
  if (auto text = compactJSON(prefs)) return *text;
  return prefs.accepted ? "{\"accepted\":true}" : "{\"accepted\":false}";
}
