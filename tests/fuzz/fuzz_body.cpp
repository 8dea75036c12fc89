// The body reader against a second JSON reader: the same values accepted, the same spans, the same
// fields filled, and every raw field one whole JSON value of its own.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "server/body.h"
#include "tests/fuzz/json_reference.h"

namespace {

void fail(const char* what, std::string_view body) {
  std::fprintf(stderr, "body reader: %s\nbody (%zu bytes): %.*s\n", what, body.size(),
               static_cast<int>(body.size() < 400 ? body.size() : 400), body.data());
  std::abort();
}

constexpr std::size_t expandLimit = 256 * 1024;

// The input, with a way for short inputs to stand for deep or long bodies: "\x00" + count (two
// bytes) + unit + "\x01" + tail gives the unit repeated count times (within 256 KiB), then the tail.
std::string expand(std::string_view in, bool& cut) {
  cut = false;
  if (!in.empty() && in[0] == '\x02') {
    cut = true;
    in.remove_prefix(1);
  }
  if (in.size() < 3 || in[0] != '\x00') return std::string(in);
  std::size_t count = static_cast<unsigned char>(in[1]) << 8 | static_cast<unsigned char>(in[2]);
  in.remove_prefix(3);
  std::size_t sep = in.find('\x01');
  std::string_view unit = in.substr(0, sep);
  std::string_view tail = sep == std::string_view::npos ? std::string_view{} : in.substr(sep + 1);
  if (!unit.empty()) count = std::min(count, expandLimit / unit.size());
  std::string out;
  out.reserve(unit.size() * count + tail.size());
  for (std::size_t k = 0; k < count; ++k) out.append(unit);
  out.append(tail);
  return out;
}

struct Expected {
  bool ok = true;
  BodyField name{BodyField::Text, "name"};
  BodyField data{BodyField::Raw, "data"};
  BodyField parts{BodyField::TextList, "parts"};
  BodyField flag{BodyField::Bool, "flag"};
};

// What decodeBody must give, worked out from the second reader.
Expected expect(const ref::Result& r, std::string_view body) {
  Expected e;
  if (!r.ok || r.top != 'o') {
    e.ok = false;
    return e;
  }
  for (const ref::Member& m : r.members) {
    BodyField* f = nullptr;
    for (BodyField* cand : {&e.name, &e.data, &e.parts, &e.flag})
      if (ref::keyNames(m.key, cand->name)) f = cand;
    if (!f || m.kind == 'z') continue;
    switch (f->kind) {
      case BodyField::Text:
        if (m.kind != 's') e.ok = false;
        f->text = m.str;
        break;
      case BodyField::Raw:
        f->raw = std::string(body.substr(m.begin, m.end - m.begin));
        break;
      case BodyField::TextList:
        if (m.kind != 'a' || !m.listOk) e.ok = false;
        f->raw = std::string(body.substr(m.begin, m.end - m.begin));
        break;
      case BodyField::Bool:
        if (m.kind != 'b') e.ok = false;
        f->flag = m.flag;
        break;
    }
    if (!e.ok) return e;
    f->set = true;
  }
  return e;
}

void sameField(const BodyField& got, const BodyField& want, std::string_view body) {
  if (got.set != want.set) fail("a field is set on one side only", body);
  if (got.text != want.text) fail("a text field differs", body);
  if (got.raw != want.raw) fail("a raw field differs", body);
  if (got.flag != want.flag) fail("a flag field differs", body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Request req;
  req.method = "POST";
  req.body = expand(std::string_view(reinterpret_cast<const char*>(bytes), size), req.bodyCut);
  const std::string& body = req.body;

  ref::Options strict;
  strict.utf8 = true;
  ref::Result r = ref::parse(body, strict);
  auto span = firstJsonValue(body);
  // Numbers beyond the range of a double are refused even where only their bytes are kept (as
  // RapidJSON always did); the page never sends one, so that refusal is taken as it is.
  if (r.ok && r.bigNumber && !span) r = ref::Result{};
  if (span.has_value() != r.ok) fail(r.ok ? "a valid value is refused" : "an invalid value is accepted", body);
  if (span && (span->begin != r.begin || span->end != r.end)) fail("the span of the first value differs", body);

  std::string_view raw;
  auto rawFailure = decodeRaw(req, raw);
  bool rawOk = r.ok && !(req.bodyCut && r.top == 'n' && r.end == body.size());
  if (!rawFailure != rawOk) fail("decodeRaw accepts what it should not, or the reverse", body);
  if (rawFailure && rawFailure->empty()) fail("decodeRaw fails without saying why", body);
  if (!rawFailure && raw != body.substr(r.begin, r.end - r.begin)) fail("decodeRaw keeps other bytes", body);

  Expected want = expect(r, body);
  BodyField name{BodyField::Text, "name"};
  BodyField data{BodyField::Raw, "data"};
  BodyField parts{BodyField::TextList, "parts"};
  BodyField flag{BodyField::Bool, "flag"};
  auto failure = decodeBody(req, {&name, &data, &parts, &flag});
  if (!failure != want.ok) fail(want.ok ? "decodeBody refuses a good body" : "decodeBody accepts a bad body", body);
  if (failure && failure->empty()) fail("decodeBody fails without saying why", body);
  if (!failure) {
    sameField(name, want.name, body);
    sameField(data, want.data, body);
    sameField(parts, want.parts, body);
    sameField(flag, want.flag, body);
    if (data.set) {
      auto inner = firstJsonValue(data.raw);
      if (!inner || inner->begin != 0 || inner->end != data.raw.size())
        fail("a raw field is not one whole JSON value", body);
    }
  }
  return 0;
}
