/*
 * Reads a document from front to back and gives an empty string or the first thing found wrong.
 * The encoding and the characters are tested over the whole text first; then the declaration, the
 * root element and what surrounds it are parsed by small methods that share one cursor, one error
 * message and one stack of namespace bindings. A method that fails returns false, and its callers
 * pass that up until run() turns the message into the result. Open elements are kept in a vector,
 * not in recursive calls, so deep nesting does not use up the call stack.
 */
#pragma once
// A strict well-formedness check of an XML 1.0 document with namespaces, as a Word reader needs it:
// one root, balanced tags, quoted attributes without duplicates, only legal characters and known
// entity references, every prefix declared. No DTD is accepted (a package never has one).
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fuzz/json_reference.h"

namespace xml {

// The gaps leave out surrogates, U+FFFE, U+FFFF and the control characters below space other than
// tab, line feed and carriage return. Character references are held to the same ranges, so &#0; is
// refused like a raw zero byte.
inline bool isChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The colon counts as a name character here, so a:b is read as one name; qualified() then judges
// where the colon stands.
inline bool nameStart(char32_t c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

inline bool nameChar(char32_t c) {
  return nameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";

class Checker {
 public:
  // Only a view is kept, so the text must outlive the checker. The cursor, message and bindings
  // are never reset, so one Checker serves one run().
  explicit Checker(std::string_view text) : s_(text) {}

  // Empty when the document is well-formed, else what is wrong and where.
  std::string run() {
    if (!ref::validUtf8(s_)) return "not UTF-8";
    // This has to follow the UTF-8 test: codePoints() expects valid text, and codePoint() later
    // relies on it for a length above zero, without which name() would not advance.
    for (char32_t c : ref::codePoints(s_))
      if (!isChar(c)) return "a character XML does not allow";
    // The prefix xml needs no declaration, so xml:space is accepted in a document that binds
    // nothing. The entry lies below every mark a start tag takes, so no end tag removes it.
    bindings_.push_back({"xml", std::string(xmlNamespace)});
    // The space after <?xml tells a declaration from a processing instruction such as
    // <?xml-stylesheet, which is left to misc().
    if (s_.starts_with("<?xml") && s_.size() > 5 && space(s_[5]) && !decl()) return failure();
    if (!misc()) return failure();
    if (!at("<")) return "no root element";
    if (!element()) return failure();
    if (!misc()) return failure();
    if (i_ != s_.size()) return "text after the root element at " + std::to_string(i_);
    return {};
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::string why_;
  std::vector<std::pair<std::string, std::string>> bindings_;  // prefix ("" default) and namespace

  // Here bindings is the size of bindings_ before the start tag was read; the end tag cuts the
  // list back to it.
  struct Open {
    std::string name;
    std::size_t bindings;
  };

  // The first message stays, so the exact reason found deep inside is not replaced by a caller's
  // more general one.
  bool no(const char* what) {
    if (why_.empty()) why_ = what;
    return false;
  }
  std::string failure() const { return why_ + " at " + std::to_string(i_); }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  bool at(std::string_view w) const { return s_.substr(i_).starts_with(w); }
  bool skipSpace() {
    std::size_t from = i_;
    while (i_ < s_.size() && space(s_[i_])) ++i_;
    return i_ > from;
  }

  char32_t codePoint(std::size_t& len) const {
    len = ref::utf8Length(s_.substr(i_));
    if (len == 0) return 0;
    return ref::codePoints(s_.substr(i_, len))[0];
  }

  bool name(std::string& out) {
    std::size_t from = i_, len;
    if (i_ >= s_.size() || !nameStart(codePoint(len))) return no("a name is missing");
    i_ += len;
    while (i_ < s_.size() && nameChar(codePoint(len))) i_ += len;
    out = std::string(s_.substr(from, i_ - from));
    return true;
  }

  // A qualified name: no colon, or one with a prefix and a local part on either side.
  static bool qualified(std::string_view n) {
    std::size_t colon = n.find(':');
    if (colon == std::string_view::npos) return true;
    return colon > 0 && colon + 1 < n.size() && n.find(':', colon + 1) == std::string_view::npos &&
           nameStart(static_cast<unsigned char>(n[colon + 1])) && n[colon + 1] != ':';
  }

  static std::string_view prefixOf(std::string_view n) {
    std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? std::string_view{} : n.substr(0, colon);
  }

  const std::string* bound(std::string_view prefix) const {
    // Searching from the back lets an inner declaration of a prefix hide an outer one.
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
      if (it->first == prefix) return &it->second;
    return nullptr;
  }

  bool reference(std::string* out) {
    ++i_;  // &
    if (at("#x")) {
      i_ += 2;
      char32_t v = 0;
      std::size_t from = i_;
      while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
        int h = s_[i_] <= '9' ? s_[i_] - '0' : (s_[i_] | 0x20) - 'a' + 10;
        // Once v is past 0x10FFFF it stops growing, so a long run of digits cannot wrap round to a
        // legal character: &#x1100000041; stays at 0x110000 and isChar() refuses it.
        v = v > 0x10FFFF ? v : v * 16 + static_cast<char32_t>(h);
        ++i_;
      }
      if (i_ == from || !at(";") || !isChar(v)) return no("a bad character reference");
      if (out) ref::appendUtf8(*out, v);
    } else if (at("#")) {
      ++i_;
      char32_t v = 0;
      std::size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
        v = v > 0x10FFFF ? v : v * 10 + static_cast<char32_t>(s_[i_] - '0');
        ++i_;
      }
      if (i_ == from || !at(";") || !isChar(v)) return no("a bad character reference");
      if (out) ref::appendUtf8(*out, v);
    } else {
      std::string n;
      if (!name(n) || !at(";")) return no("a bad entity reference");
      // With no DTD accepted, these five are the only entities a document can name.
      static const std::pair<const char*, char> known[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      bool found = false;
      for (const auto& [k, c] : known) {
        if (n == k) {
          found = true;
          if (out) *out += c;
        }
      }
      if (!found) return no("an entity that is not declared");
    }
    ++i_;  // ;
    return true;
  }

  bool attValue(std::string& out) {
    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return no("an attribute value without quotes");
    char q = s_[i_++];
    while (true) {
      if (i_ >= s_.size()) return no("an attribute value that does not end");
      char c = s_[i_];
      if (c == q) {
        ++i_;
        return true;
      }
      if (c == '<') return no("a < in an attribute value");
      if (c == '&') {
        if (!reference(&out)) return false;
        continue;
      }
      out += c;
      ++i_;
    }
  }

  bool comment() {
    i_ += 4;
    // The first -- must already be the start of -->, so both <!-- a -- b --> and a comment ending
    // in ---> are refused.
    std::size_t end = s_.find("--", i_);
    if (end == std::string_view::npos || s_.substr(end, 3) != "-->") return no("a bad comment");
    i_ = end + 3;
    return true;
  }

  bool pi() {
    i_ += 2;
    std::string target;
    if (!name(target)) return false;
    // Setting bit 0x20 compares without regard to case. A declaration at the very start has been
    // consumed by decl(), so one met here comes too late.
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
      return no("a declaration that is not at the start");
    std::size_t end = s_.find("?>", i_);
    if (end == std::string_view::npos) return no("a processing instruction that does not end");
    if (end != i_ && !space(s_[i_])) return no("a processing instruction without space after its target");
    i_ = end + 2;
    return true;
  }

  // There are two kinds of false: if the word is absent why_ stays empty, and if something after
  // it is wrong why_ is set. decl() uses the difference to let encoding and standalone be left
  // out.
  bool pseudo(std::string_view want, bool (*fits)(std::string_view)) {
    skipSpace();
    if (!at(want)) return false;
    i_ += want.size();
    skipSpace();
    if (!at("=")) return no("a declaration without =");
    ++i_;
    skipSpace();
    std::string v;
    if (!attValue(v)) return false;
    if (!fits(v)) return no("a declaration value that is not allowed");
    return true;
  }

  bool decl() {
    i_ += 5;
    if (!pseudo("version", [](std::string_view v) { return v == "1.0"; })) return no("a declaration without version");
    std::size_t mark = i_;
    if (!pseudo("encoding", [](std::string_view v) { return v == "UTF-8" || v == "utf-8"; })) {
      if (!why_.empty()) return false;
      i_ = mark;
    }
    mark = i_;
    if (!pseudo("standalone", [](std::string_view v) { return v == "yes" || v == "no"; })) {
      if (!why_.empty()) return false;
      i_ = mark;
    }
    skipSpace();
    if (!at("?>")) return no("a declaration that does not end");
    i_ += 2;
    return true;
  }

  bool misc() {
    // Stops without error at the first thing that is not space, a comment or a processing
    // instruction; run() then requires a < before the root and the end of the text after it.
    while (true) {
      skipSpace();
      if (at("<!--")) {
        if (!comment()) return false;
      } else if (at("<?")) {
        if (!pi()) return false;
      } else if (at("<!")) {
        return no("a document type or other declaration");
      } else {
        return true;
      }
    }
  }

  // A start tag at i_: gives whether it was empty (<a/>) and pushes the element otherwise.
  bool startTag(std::vector<Open>& open, bool& empty) {
    ++i_;
    std::string n;
    if (!name(n)) return false;
    if (!qualified(n)) return no("an element name that is not a qualified name");
    std::vector<std::pair<std::string, std::string>> attrs;
    while (true) {
      bool gap = skipSpace();
      if (at("/>") || at(">")) break;
      if (!gap) return no("attributes without space between them");
      std::string a;
      if (!name(a)) return false;
      if (!qualified(a)) return no("an attribute name that is not a qualified name");
      skipSpace();
      if (!at("=")) return no("an attribute without =");
      ++i_;
      skipSpace();
      std::string v;
      if (!attValue(v)) return false;
      for (const auto& [other, _] : attrs)
        if (other == a) return no("an attribute given twice");
      attrs.emplace_back(a, v);
    }
    // Declarations are bound only after all attributes are read, and before any prefix is looked
    // up, because a prefix may be used ahead of its declaration in the same tag, as in <p:a
    // p:b="1" xmlns:p="u">.
    std::size_t mark = bindings_.size();
    for (const auto& [a, v] : attrs) {
      if (a == "xmlns") {
        bindings_.push_back({"", v});
      } else if (a.starts_with("xmlns:")) {
        std::string p = a.substr(6);
        if (v.empty()) return no("a prefix bound to no namespace");
        // The prefix xml may be bound only to its own namespace, and no other prefix may be bound
        // to that one.
        if (p == "xmlns" || (p == "xml") != (v == xmlNamespace)) return no("a reserved prefix rebound");
        bindings_.push_back({p, v});
      }
    }
    std::string_view ep = prefixOf(n);
    if (!ep.empty() && !bound(ep)) return no("an element prefix that is not declared");
    std::vector<std::string> expanded;
    // Two prefixes can stand for one namespace: with p and q both bound to u, p:x and q:x both
    // expand to u|x and clash. Attributes without a prefix have no namespace, and the test for
    // equal names has covered them.
    for (const auto& [a, v] : attrs) {
      std::string_view ap = prefixOf(a);
      if (a == "xmlns" || ap == "xmlns" || ap.empty()) continue;
      const std::string* ns = bound(ap);
      if (!ns) return no("an attribute prefix that is not declared");
      std::string full = *ns + "|" + a.substr(ap.size() + 1);
      for (const auto& e : expanded)
        if (e == full) return no("two attributes with the same namespace and name");
      expanded.push_back(full);
    }
    empty = at("/>");
    i_ += empty ? 2 : 1;
    if (empty) {
      // An empty element has no end tag to drop its bindings, so they go here.
      bindings_.resize(mark);
    } else {
      open.push_back({n, mark});
    }
    return true;
  }

  bool element() {
    std::vector<Open> open;
    bool empty;
    if (!startTag(open, empty)) return false;
    while (!open.empty()) {
      if (i_ >= s_.size()) return no("the document ends inside an element");
      if (at("</")) {
        i_ += 2;
        std::string n;
        if (!name(n)) return false;
        skipSpace();
        if (!at(">")) return no("an end tag that does not end");
        ++i_;
        if (n != open.back().name) return no("an end tag that does not match its start tag");
        bindings_.resize(open.back().bindings);
        open.pop_back();
      } else if (at("<!--")) {
        if (!comment()) return false;
      } else if (at("<![CDATA[")) {
        std::size_t end = s_.find("]]>", i_ + 9);
        if (end == std::string_view::npos) return no("a CDATA section that does not end");
        i_ = end + 3;
      } else if (at("<?")) {
        if (!pi()) return false;
      } else if (at("<!")) {
        return no("a declaration inside an element");
      } else if (at("<")) {
        if (!startTag(open, empty)) return false;
      } else if (at("&")) {
        // Text is only checked, not kept, hence no output string.
        if (!reference(nullptr)) return false;
      } else {
        std::size_t end = s_.find_first_of("<&", i_);
        if (end == std::string_view::npos) end = s_.size();
        // The search covers one stretch up to the next < or &, so ]]&gt; passes while a literal
        // ]]> does not.
        if (s_.substr(i_, end - i_).find("]]>") != std::string_view::npos) return no("]]> in text");
        i_ = end;
      }
    }
    return true;
  }
};

inline std::string check(std::string_view document) { return Checker(document).run(); }

}  // namespace xml
