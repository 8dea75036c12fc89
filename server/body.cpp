#include "server/body.h"

#include <rapidjson/reader.h>

#include "common/json.h"
#include "common/text.h"

namespace {

struct Member {
  std::string key;
  size_t begin = 0, end = 0;
  char kind = 0;  // s string, n number, b boolean, z null, o object, a array
  std::string str;
  bool flag = false;
  std::vector<std::string> strs;
  bool allStrings = true;
};

// Collects the members of a top-level object with the exact span of each value.
struct Collector : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Collector> {
  const JsonInput* in = nullptr;
  std::string_view text;
  int depth = 0;
  char top = 0;
  std::vector<Member> members;

  Member* cur() { return members.empty() ? nullptr : &members.back(); }
  void scalarEnd() {
    if (depth == 1 && top == 'o') cur()->end = in->Tell();
  }
  bool scalar(char kind) {
    if (depth == 0) top = kind;
    if (depth == 1 && top == 'o') {
      cur()->kind = kind;
      scalarEnd();
    } else if (depth == 2 && top == 'o' && cur()->kind == 'a' && kind != 'z') {
      cur()->allStrings = false;
    } else if (depth == 2 && top == 'o' && cur()->kind == 'a') {
      cur()->strs.emplace_back();
    }
    return true;
  }
  bool Null() { return scalar('z'); }
  bool Bool(bool b) {
    if (depth == 1 && top == 'o') cur()->flag = b;
    return scalar('b');
  }
  bool Int(int) { return scalar('n'); }
  bool Uint(unsigned) { return scalar('n'); }
  bool Int64(int64_t) { return scalar('n'); }
  bool Uint64(uint64_t) { return scalar('n'); }
  bool Double(double) { return scalar('n'); }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (depth == 1 && top == 'o') {
      cur()->str.assign(s, n);
      return scalar('s');
    }
    if (depth == 2 && top == 'o' && cur()->kind == 'a') {
      cur()->strs.emplace_back(s, n);
      return true;
    }
    return scalar('s');
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (depth == 1 && top == 'o') {
      Member m;
      m.key.assign(s, n);
      // The value starts after the colon that follows the key.
      size_t i = in->Tell();
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) i++;
      if (i < text.size() && text[i] == ':') i++;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) i++;
      m.begin = i;
      members.push_back(std::move(m));
    }
    return true;
  }
  bool open(char kind) {
    if (depth == 0) top = kind;
    if (depth == 1 && top == 'o') cur()->kind = kind;
    if (depth == 2 && top == 'o' && cur()->kind == 'a') cur()->allStrings = false;
    depth++;
    return true;
  }
  bool close() {
    depth--;
    // The iterative reader reports the end before it takes the closing bracket.
    if (depth == 1 && top == 'o') cur()->end = in->Tell() + 1;
    return true;
  }
  bool StartObject() { return open('o'); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open('a'); }
  bool EndArray(rapidjson::SizeType) { return close(); }
};

struct Parsed {
  bool ok = false;
  JsonSpan span{0, 0};
  char top = 0;
  std::vector<Member> members;
};

Parsed parseFirst(std::string_view text) {
  Parsed out;
  JsonInput in(text);
  Collector c;
  c.in = &in;
  c.text = text;
  rapidjson::Reader reader;
  while (in.p < in.end && (*in.p == ' ' || *in.p == '\t' || *in.p == '\n' || *in.p == '\r')) in.p++;
  out.span.begin = in.Tell();
  // Iterative: a body of a million brackets must not overflow the stack.
  reader.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag>(in, c);
  if (reader.HasParseError()) return out;
  out.span.end = in.Tell();
  if (loneLowSurrogate(text.substr(out.span.begin, out.span.end - out.span.begin))) return out;
  out.ok = true;
  out.top = c.top;
  out.members = std::move(c.members);
  return out;
}

// A top-level number that runs to the cut edge of a cut body might go on past it.
bool mayContinue(const Request& req, const Parsed& p) {
  return req.bodyCut && p.top == 'n' && p.span.end == req.body.size();
}

}  // namespace

std::optional<JsonSpan> firstJsonValue(std::string_view text) {
  Parsed p = parseFirst(text);
  if (!p.ok) return std::nullopt;
  return p.span;
}

Failure decodeRaw(const Request& req, std::string& raw) {
  Parsed p = parseFirst(req.body);
  if (!p.ok) return std::string("the body does not start with a JSON value");
  if (mayContinue(req, p)) return std::string("the number may go on past the body limit");
  raw.assign(req.body, p.span.begin, p.span.end - p.span.begin);
  return std::nullopt;
}

Failure decodeBody(const Request& req, std::vector<BodyField*> fields) {
  Parsed p = parseFirst(req.body);
  if (!p.ok || p.top != 'o') return std::string("the body does not start with a JSON object");
  auto wrongKind = [](const BodyField* f) { return "the member " + std::string(f->name) + " has the wrong type"; };
  for (const Member& m : p.members) {
    BodyField* f = nullptr;
    for (BodyField* cand : fields)
      if (keyMatches(m.key, cand->name)) f = cand;
    if (!f || m.kind == 'z') continue;
    switch (f->kind) {
      case BodyField::Text:
        if (m.kind != 's') return wrongKind(f);
        f->text = m.str;
        break;
      case BodyField::Raw:
        f->raw.assign(req.body, m.begin, m.end - m.begin);
        break;
      case BodyField::TextList:
        if (m.kind != 'a' || !m.allStrings) return wrongKind(f);
        f->list = m.strs;
        break;
      case BodyField::Bool:
        if (m.kind != 'b') return wrongKind(f);
        f->flag = m.flag;
        break;
    }
    f->set = true;
  }
  return std::nullopt;
}
