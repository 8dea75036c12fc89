#pragma once
// A second, independent reader of strict JSON for the fuzzers to compare the program's readers
// with. It is written for plainness, not speed, and never recurses, so deep nesting costs nothing.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ref {

// The length of the well-formed UTF-8 sequence at the start of s, or 0.
inline std::size_t utf8Length(std::string_view s) {
  if (s.empty()) return 0;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = at(0);
  if (b < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < need || at(1) < lo || at(1) > hi) return 0;
  for (std::size_t i = 2; i < need; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return need;
}

inline bool validUtf8(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = utf8Length(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

// The code points of valid UTF-8 text (the caller has checked it).
inline std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  while (!s.empty()) {
    std::size_t n = utf8Length(s);
    if (n == 0) n = 1;
    auto b = static_cast<unsigned char>(s[0]);
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    out.push_back(c);
    s.remove_prefix(n);
  }
  return out;
}

inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Whether a received key names the ASCII name under simple case folding: every code point of the
// key folds to one letter of the name, U+212A KELVIN SIGN to k and U+017F LONG S to s among them.
inline bool keyNames(std::string_view key, std::string_view name) {
  std::string folded;
  for (std::size_t i = 0; i < key.size();) {
    if (key.substr(i, 3) == "\xE2\x84\xAA") {
      folded += 'k';
      i += 3;
    } else if (key.substr(i, 2) == "\xC5\xBF") {
      folded += 's';
      i += 2;
    } else {
      char c = key[i++];
      folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
  }
  std::string want;
  for (char c : name) want += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return folded == want;
}

struct Options {
  bool utf8 = false;  // raw string bytes must be well-formed UTF-8
  std::size_t maxDepth = std::numeric_limits<std::size_t>::max();
};

// One member of a top-level object, as a body reader sees it.
struct Member {
  std::string key;
  char kind = 0;  // s string, n number, b boolean, z null, o object, a array
  std::size_t begin = 0, end = 0;
  std::string str;
  bool flag = false;
  bool listOk = true;  // an array whose items are all strings or null
  std::vector<std::string> list;
};

struct Result {
  bool ok = false;
  std::size_t begin = 0, end = 0;
  char top = 0;
  // The value as a stream of events with decoded strings: two readers that agree on it agree on
  // the value.
  std::string events;
  std::vector<Member> members;
  // A number with more than 300 integer digits or an exponent above 300: valid JSON, but beyond
  // what a reader that converts numbers to double may take.
  bool bigNumber = false;
};

inline void event(std::string& events, char tag, std::string_view text) {
  events += tag;
  events += std::to_string(text.size());
  events += ':';
  events.append(text);
}

class Parser {
 public:
  Parser(std::string_view t, Options o) : t_(t), o_(o) {}

  Result run() {
    Result r;
    ws();
    r.begin = i_;
    if (!value(r)) return Result{};
    r.bigNumber = big_;
    r.ok = true;
    r.end = i_;
    return r;
  }

 private:
  std::string_view t_;
  Options o_;
  std::size_t i_ = 0;
  std::vector<char> stack_;
  bool big_ = false;

  bool more() const { return i_ < t_.size(); }
  char at() const { return more() ? t_[i_] : '\0'; }
  void ws() {
    while (more() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(char32_t& out) {
    if (i_ + 4 > t_.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      int h = hex(t_[i_ + k]);
      if (h < 0) return false;
      out = out * 16 + static_cast<char32_t>(h);
    }
    i_ += 4;
    return true;
  }

  bool string(std::string& out) {
    ++i_;  // the opening quote
    while (true) {
      if (!more()) return false;
      auto c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\') {
        ++i_;
        if (!more()) return false;
        char e = t_[i_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            char32_t cp;
            if (!hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              char32_t low;
              if (i_ + 2 > t_.size() || t_[i_] != '\\' || t_[i_ + 1] != 'u') return false;
              i_ += 2;
              if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, cp);
            break;
          }
          default:
            return false;
        }
        continue;
      }
      if (c < 0x20) return false;
      if (c < 0x80 || !o_.utf8) {
        out += static_cast<char>(c);
        ++i_;
        continue;
      }
      std::size_t n = utf8Length(t_.substr(i_));
      if (n == 0) return false;
      out.append(t_.substr(i_, n));
      i_ += n;
    }
  }

  bool digits() {
    std::size_t from = i_;
    while (more() && at() >= '0' && at() <= '9') ++i_;
    return i_ > from;
  }

  bool number() {
    if (at() == '-') ++i_;
    if (at() == '0') {
      ++i_;
    } else if (at() >= '1' && at() <= '9') {
      std::size_t from = i_;
      digits();
      if (i_ - from > 300) big_ = true;
    } else {
      return false;
    }
    if (at() == '.') {
      ++i_;
      if (!digits()) return false;
    }
    if (at() == 'e' || at() == 'E') {
      ++i_;
      bool minus = at() == '-';
      if (at() == '+' || at() == '-') ++i_;
      std::size_t from = i_;
      if (!digits()) return false;
      std::string_view exp = t_.substr(from, i_ - from);
      while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
      if (!minus && (exp.size() > 3 || (exp.size() == 3 && exp > "300"))) big_ = true;
    }
    return true;
  }

  bool literal(std::string_view word) {
    if (t_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // In the top-level object: the member being read.
  bool inTopObject() const { return stack_.size() == 1 && stack_[0] == '{'; }
  bool inTopMemberList() const { return stack_.size() == 2 && stack_[0] == '{' && stack_[1] == '['; }

  bool key(Result& r) {
    if (at() != '"') return false;
    std::string k;
    if (!string(k)) return false;
    event(r.events, 'k', k);
    ws();
    if (at() != ':') return false;
    ++i_;
    ws();
    if (inTopObject()) {
      Member m;
      m.key = std::move(k);
      m.begin = i_;
      r.members.push_back(std::move(m));
    }
    return true;
  }

  bool value(Result& r) {
    while (true) {
      // One value starts here.
      if (stack_.empty() && r.top == 0) {
        char c = at();
        r.top = c == '{' ? 'o' : c == '[' ? 'a' : c == '"' ? 's' : (c == 't' || c == 'f') ? 'b' : c == 'n' ? 'z' : 'n';
      }
      char c = at();
      bool opened = false;
      if (c == '{' || c == '[') {
        if (stack_.size() >= o_.maxDepth) return false;
        if (inTopObject()) r.members.back().kind = c == '{' ? 'o' : 'a';
        if (inTopMemberList()) r.members.back().listOk = false;
        stack_.push_back(c);
        r.events += c;
        ++i_;
        ws();
        if ((c == '{' && at() == '}') || (c == '[' && at() == ']')) {
          ++i_;
          stack_.pop_back();
          r.events += c == '{' ? '}' : ']';
        } else {
          opened = true;
          if (c == '{' && !key(r)) return false;
        }
      } else {
        char kind;
        std::string s;
        bool flag = false;
        std::size_t from = i_;
        if (c == '"') {
          if (!string(s)) return false;
          kind = 's';
          event(r.events, 's', s);
        } else if (c == 't' || c == 'f') {
          if (!literal(c == 't' ? "true" : "false")) return false;
          kind = 'b';
          flag = c == 't';
          r.events += c;
        } else if (c == 'n') {
          if (!literal("null")) return false;
          kind = 'z';
          r.events += 'z';
        } else {
          if (!number()) return false;
          kind = 'n';
          event(r.events, 'n', t_.substr(from, i_ - from));
        }
        if (inTopObject()) {
          r.members.back().kind = kind;
          r.members.back().str = s;
          r.members.back().flag = flag;
        } else if (inTopMemberList()) {
          if (kind == 's') r.members.back().list.push_back(s);
          else if (kind == 'z') r.members.back().list.emplace_back();
          else r.members.back().listOk = false;
        }
      }
      if (opened) continue;
      // After a value: close containers, or go on to the next item.
      while (true) {
        if (inTopObject()) r.members.back().end = i_;
        if (stack_.empty()) return true;
        ws();
        char close = stack_.back() == '{' ? '}' : ']';
        if (at() == ',') {
          ++i_;
          ws();
          if (stack_.back() == '{' && !key(r)) return false;
          break;
        }
        if (at() != close) return false;
        ++i_;
        stack_.pop_back();
        r.events += close;
      }
    }
  }
};

inline Result parse(std::string_view text, Options o = {}) { return Parser(text, o).run(); }

}  // namespace ref
