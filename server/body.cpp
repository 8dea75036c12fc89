#include "server/body.h"

#include "common/text.h"
#include "server/json_scan.h"

namespace {

// A top-level number that runs to the cut edge of a cut body might go on past it.
bool mayContinue(const Request& req, const JsonScan& s) {
  return req.bodyCut && s.top == 'n' && s.end == req.body.size();
}

}  // namespace

std::optional<JsonSpan> firstJsonValue(std::string_view text) {
  JsonScan s = scanJson(text);
  if (!s.ok) return std::nullopt;
  return JsonSpan{s.begin, s.end};
}

Failure decodeRaw(const Request& req, std::string_view& raw) {
  JsonScan s = scanJson(req.body);
  if (!s.ok) return std::string("the body does not start with a JSON value");
  if (mayContinue(req, s)) return std::string("the number may go on past the body limit");
  raw = std::string_view(req.body).substr(s.begin, s.end - s.begin);
  return std::nullopt;
}

Failure decodeBody(const Request& req, std::vector<BodyField*> fields) {
  const std::string_view body(req.body);
  const BodyField* wrong = nullptr;
  // Each member goes into its field as soon as it has been read; none is kept, so a body of
  // millions of members costs no memory beyond the body.
  MemberSink fill = [&](const JsonMember& m) {
    BodyField* f = nullptr;
    for (BodyField* cand : fields)
      if (keyMatches(m.key, cand->name)) f = cand;
    if (!f || m.kind == 'z') return true;
    std::string_view value = body.substr(m.begin, m.end - m.begin);
    switch (f->kind) {
      case BodyField::Text:
        if (m.kind != 's') break;
        f->text = jsonUnquote(value);
        f->set = true;
        return true;
      case BodyField::Raw:
        f->raw.assign(value);
        f->set = true;
        return true;
      case BodyField::TextList:
        if (m.kind != 'a' || !m.allStrings) break;
        f->raw.assign(value);
        f->set = true;
        return true;
      case BodyField::Bool:
        if (m.kind != 'b') break;
        f->flag = value.front() == 't';
        f->set = true;
        return true;
    }
    wrong = f;
    return false;
  };
  JsonScan s = scanJsonMembers(body, &fill);
  if (wrong) return "the member " + std::string(wrong->name) + " has the wrong type";
  if (!s.ok || s.top != 'o') return std::string("the body does not start with a JSON object");
  return std::nullopt;
}
