#include "server/json_scan.h"

#include <rapidjson/reader.h>

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/json.h"
#include "common/utf8.h"

namespace {

#if defined(__SSE2__)
// The top bits of the 16 bytes in m, placed for block k of a run of up to four blocks.
std::uint64_t maskAt(int k, __m128i m) {
  return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(m))} << (16 * k);
}

// The bytes of a string that the fast path takes as they are, from the first on: ASCII other than
// controls, quote and backslash, and whole two-byte UTF-8 sequences, which is nearly all of a large
// document, Hebrew text and picture addresses alike. The run stops at the first byte the slow path
// must look at (the closing quote among them), and before a lead byte whose sequence it cannot see
// whole, so that the next look starts with it. Bit i of each mask stands for byte i.
std::size_t plainRunOf(std::uint64_t hi, std::uint64_t stop, const __m128i* v, int count) {
  if (hi == 0) return stop ? static_cast<std::size_t>(__builtin_ctzll(stop)) : 16u * count;
  std::uint64_t bit6 = 0, bit5 = 0, overlong = 0;
  for (int k = 0; k < count; ++k) {
    bit6 |= maskAt(k, _mm_slli_epi16(v[k], 1));
    bit5 |= maskAt(k, _mm_slli_epi16(v[k], 2));
    overlong |= maskAt(k, _mm_cmpeq_epi8(_mm_and_si128(v[k], _mm_set1_epi8(static_cast<char>(0xFE))),
                                          _mm_set1_epi8(static_cast<char>(0xC0))));
  }
  std::uint64_t lead = hi & bit6, cont = hi & ~bit6;
  // Longer sequences, the overlong leads C0 and C1, and a continuation byte without its lead (or a
  // lead without its continuation) are left to the slow path.
  stop |= (lead & bit5) | overlong | (cont ^ (lead << 1));
  const unsigned size = 16u * count;
  if (count < 4) stop |= std::uint64_t{1} << size;
  if (stop == 0) return lead >> 63 ? 63 : 64;
  auto run = static_cast<std::size_t>(__builtin_ctzll(stop));
  // A lead byte just before the stop has not had its continuation checked.
  return run > 0 && (lead >> (run - 1)) & 1 ? run - 1 : run;
}

// The plain run in the 16 (count 1) or 64 (count 4) bytes at p.
std::size_t plainRun(const char* p, int count) {
  __m128i v[4];
  std::uint64_t hi = 0, stop = 0;
  for (int k = 0; k < count; ++k) {
    v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    std::uint64_t h = maskAt(k, v[k]);
    hi |= h;
    // Signed comparison: bytes from 0x80 up count as below 0x20, and h takes them out again.
    stop |= (maskAt(k, _mm_cmplt_epi8(v[k], _mm_set1_epi8(0x20))) & ~h) |
            maskAt(k, _mm_or_si128(_mm_cmpeq_epi8(v[k], _mm_set1_epi8('"')), _mm_cmpeq_epi8(v[k], _mm_set1_epi8('\\'))));
  }
  if (count < 4 && hi == 0 && stop == 0) return 16u * count;
  return plainRunOf(hi, stop, v, count);
}
#else
std::size_t plainRun(const char*, int) { return 0; }
#endif

bool jsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Scanner {
  const char* s;
  std::size_t n;
  bool checkUtf8 = true;
  std::size_t i = 0;

  char at() const { return i < n ? s[i] : '\0'; }
  void spaces() {
    while (i < n && jsonSpace(s[i])) ++i;
  }

  // The four hex digits at i, or -1.
  long hex4() {
    if (n - i < 4) return -1;
    long v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int h = hexValue(s[i + k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    i += 4;
    return v;
  }

  bool escape() {
    ++i;  // the backslash
    if (i >= n) return false;
    switch (s[i++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        return true;
      case 'u': {
        long cp = hex4();
        if (cp < 0) return false;
        // A surrogate stands only as the first half of a pair followed at once by its second half.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp < 0xD800 || cp > 0xDBFF) return true;
        if (n - i < 2 || s[i] != '\\' || s[i + 1] != 'u') return false;
        i += 2;
        long low = hex4();
        return low >= 0xDC00 && low <= 0xDFFF;
      }
      default:
        return false;
    }
  }

  // A string whose opening quote stands at i; i ends after its closing quote.
  bool string() {
    ++i;
    for (;;) {
      // Most strings are short: a key, a name. One block of 16 finds their end, and only a longer
      // run goes on in blocks of 64.
      if (n - i >= 16) {
        std::size_t k = plainRun(s + i, 1);
        i += k;
        if (k >= 15) {
          while (n - i >= 64) {
            k = plainRun(s + i, 4);
            i += k;
            if (k < 63) break;
          }
          while (n - i >= 16) {
            k = plainRun(s + i, 1);
            i += k;
            if (k < 15) break;
          }
        }
      }
      if (i >= n) return false;
      auto c = static_cast<unsigned char>(s[i]);
      if (c == '"') {
        ++i;
        return true;
      }
      if (c == '\\') {
        if (!escape()) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++i;
      } else {
        std::size_t k = utf8Length(std::string_view(s + i, n - i));
        if (k == 0 && checkUtf8) return false;
        i += k == 0 ? 1 : k;
      }
    }
  }

  bool literal(std::string_view word) {
    if (n - i < word.size() || std::string_view(s + i, word.size()) != word) return false;
    i += word.size();
    return true;
  }

  bool number() {
    std::size_t start = i;
    if (at() == '-') ++i;
    std::size_t intDigits = 0;
    if (at() == '0') {
      ++i;
    } else if (at() >= '1' && at() <= '9') {
      std::size_t from = i;
      while (i < n && digit(s[i])) ++i;
      intDigits = i - from;
    } else {
      return false;
    }
    if (at() == '.') {
      ++i;
      if (!digit(at())) return false;
      while (i < n && digit(s[i])) ++i;
    }
    bool bigExponent = false;
    if (at() == 'e' || at() == 'E') {
      ++i;
      bool minus = at() == '-';
      if (at() == '+' || at() == '-') ++i;
      if (!digit(at())) return false;
      long exp = 0;
      while (i < n && digit(s[i])) {
        if (exp <= 100000) exp = exp * 10 + (s[i] - '0');
        ++i;
      }
      bigExponent = !minus && exp > 308;
    }
    // Only a number this long or this large can leave the range of a double: for those, the
    // reader that converts numbers decides, so that whatever it refuses is refused here too.
    if (intDigits >= 300 || bigExponent) {
      JsonInput in(std::string_view(s + start, i - start));
      rapidjson::BaseReaderHandler<> ignore;
      rapidjson::Reader reader;
      reader.Parse<rapidjson::kParseStopWhenDoneFlag>(in, ignore);
      if (reader.HasParseError()) return false;
    }
    return true;
  }
};

char kindOf(char c) {
  switch (c) {
    case '{': return 'o';
    case '[': return 'a';
    case '"': return 's';
    case 't': case 'f': return 'b';
    case 'n': return 'z';
    default: return 'n';
  }
}

}  // namespace

JsonScan scanJson(std::string_view text, bool wantMembers, bool checkUtf8) {
  if (!wantMembers) return scanJsonMembers(text, nullptr, checkUtf8);
  std::vector<JsonMember> members;
  MemberSink keep = [&members](const JsonMember& m) {
    members.push_back(m);
    return true;
  };
  JsonScan out = scanJsonMembers(text, &keep, checkUtf8);
  if (out.ok) out.members = std::move(members);
  return out;
}

JsonScan scanJsonMembers(std::string_view text, const MemberSink* sink, bool checkUtf8) {
  JsonScan out;
  const bool wantMembers = sink != nullptr;
  // The member being read; handed to the sink once its value has ended, and kept nowhere else.
  JsonMember current;
  bool inMember = false;
  Scanner sc{text.data(), text.size(), checkUtf8};
  // true for an object; a bit a level, so a body of forty million brackets still fits.
  std::vector<bool> open;
  sc.spaces();
  out.begin = sc.i;
  if (sc.i >= sc.n) return {};
  out.top = kindOf(sc.at());
  bool topObject = out.top == 'o';
  auto inTopObject = [&] { return wantMembers && topObject && open.size() == 1; };
  auto inTopList = [&] {
    return wantMembers && topObject && open.size() == 2 && !open[1] && current.kind == 'a';
  };

  // A key, its colon and the space before the value; i stands on the key's quote.
  auto key = [&]() -> bool {
    if (sc.at() != '"') return false;
    std::size_t from = sc.i;
    if (!sc.string()) return false;
    std::size_t to = sc.i;
    sc.spaces();
    if (sc.at() != ':') return false;
    ++sc.i;
    sc.spaces();
    if (inTopObject()) {
      current = JsonMember{};
      current.key = jsonUnquote(text.substr(from, to - from));
      current.begin = sc.i;
      inMember = true;
    }
    return true;
  };

  for (;;) {
    if (sc.i >= sc.n) return {};
    char c = sc.at();
    char kind = kindOf(c);
    if (inTopObject()) current.kind = kind;
    if (inTopList() && kind != 's' && kind != 'z') current.allStrings = false;
    if (c == '{' || c == '[') {
      ++sc.i;
      sc.spaces();
      if (sc.at() == (c == '{' ? '}' : ']')) {
        ++sc.i;
      } else {
        open.push_back(c == '{');
        if (c == '{' && !key()) return {};
        continue;
      }
    } else if (c == '"') {
      if (!sc.string()) return {};
    } else if (c == 't') {
      if (!sc.literal("true")) return {};
    } else if (c == 'f') {
      if (!sc.literal("false")) return {};
    } else if (c == 'n') {
      if (!sc.literal("null")) return {};
    } else if (!sc.number()) {
      return {};
    }
    // After a value: close what ends here, or go on to the next item.
    for (;;) {
      if (inTopObject() && inMember) {
        current.end = sc.i;
        inMember = false;
        if (!(*sink)(current)) return {};
      }
      if (open.empty()) {
        out.ok = true;
        out.end = sc.i;
        return out;
      }
      sc.spaces();
      if (sc.at() == ',') {
        ++sc.i;
        sc.spaces();
        if (open.back() && !key()) return {};
        break;
      }
      if (sc.at() != (open.back() ? '}' : ']')) return {};
      ++sc.i;
      open.pop_back();
    }
  }
}

std::string jsonUnquote(std::string_view literal) {
  std::string out;
  if (literal.size() < 2) return out;
  std::string_view t = literal.substr(1, literal.size() - 2);
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    std::size_t plain = t.find('\\', i);
    if (plain == std::string_view::npos) plain = t.size();
    out.append(t.substr(i, plain - i));
    i = plain;
    if (i >= t.size()) break;
    char e = t[i + 1];
    i += 2;
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto hex = [&](std::size_t at) {
          char32_t v = 0;
          for (std::size_t k = 0; k < 4; ++k) v = v * 16 + static_cast<char32_t>(hexValue(t[at + k]));
          return v;
        };
        char32_t cp = hex(i);
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (hex(i + 2) - 0xDC00);
          i += 6;
        }
        appendUtf8(out, cp);
        break;
      }
      default: out += e; break;  // quote, backslash and slash stand for themselves
    }
  }
  return out;
}

std::vector<std::string> jsonTextList(std::string_view array) {
  std::vector<std::string> out;
  Scanner sc{array.data(), array.size(), false};
  ++sc.i;  // the opening bracket
  for (;;) {
    sc.spaces();
    char c = sc.at();
    if (c == ']' || sc.i >= sc.n) break;
    if (c == ',') {
      ++sc.i;
      continue;
    }
    if (c == '"') {
      std::size_t from = sc.i;
      if (!sc.string()) break;
      out.push_back(jsonUnquote(array.substr(from, sc.i - from)));
    } else {
      sc.i += 4;  // null
      out.emplace_back();
    }
  }
  return out;
}
