#include "formats/xdmf/XmlDocument.h"

#include <cctype>
#include <cstdint>

#include "formats/Utf8.h"
#include "input/MeshText.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {
namespace {

// An XML document is shallow in any mesh file; the bound keeps a hostile one from exhausting
// the stack.
constexpr int kMaxDepth = 64;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || c == '_' || c == ':' || c == '-' || c == '.' || byte >= 0x80;
}

class XmlParser {
 public:
  XmlParser(const std::string& file, std::string_view text) : file_(file), text_(text) {}

  XmlElement document() {
    skipMarkup(true);
    if (!startsWith("<")) fail("the document's root element");
    XmlElement root = element(0);
    skipMarkup(false);
    if (at_ < text_.size()) fail("the end of the document after its root element");
    return root;
  }

 private:
  // The XML declaration, comments, processing instructions and a DOCTYPE before the root;
  // after it, only comments and processing instructions.
  void skipMarkup(bool doctype) {
    for (;;) {
      skipSpace();
      if (startsWith("<?")) {
        skipPast("?>", "the end \"?>\" of a processing instruction");
      } else if (startsWith("<!--")) {
        skipPast("-->", "the end \"-->\" of a comment");
      } else if (doctype && startsWith("<!DOCTYPE")) {
        skipDoctype();
      } else {
        return;
      }
    }
  }

  // A DOCTYPE may hold an internal subset in brackets, as XDMF's "Xdmf.dtd" [] does.
  void skipDoctype() {
    bool inSubset = false;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '[') inSubset = true;
      if (c == ']') inSubset = false;
      if (c == '>' && !inSubset) {
        ++at_;
        return;
      }
    }
    fail("the end \">\" of the DOCTYPE");
  }

  XmlElement element(int depth) {
    if (depth > kMaxDepth) fail("elements nested at most " + std::to_string(kMaxDepth) + " deep");
    XmlElement result;
    result.offset = at_;
    ++at_;  // '<'
    result.name = name("an element name");
    for (;;) {
      const bool spaced = skipSpace();
      if (startsWith("/>")) {
        at_ += 2;
        return result;
      }
      if (startsWith(">")) {
        ++at_;
        break;
      }
      if (!spaced) fail("white space, \">\" or \"/>\" in the tag of <" + result.name + ">");
      result.attributes.push_back(attribute());
    }
    content(result, depth);
    return result;
  }

  std::pair<std::string, std::string> attribute() {
    std::string key = name("an attribute name");
    skipSpace();
    expect('=', "\"=\" after attribute " + key);
    skipSpace();
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
      fail("a quoted value of attribute " + key);
    const char quote = text_[at_++];
    const std::size_t end = text_.find(quote, at_);
    if (end == std::string_view::npos) fail("the closing quote of attribute " + key);
    std::string value = decoded(at_, end);
    at_ = end + 1;
    return {std::move(key), std::move(value)};
  }

  void content(XmlElement& parent, int depth) {
    for (;;) {
      const std::size_t less = text_.find('<', at_);
      if (less == std::string_view::npos) fail("the end tag </" + parent.name + ">");
      parent.text += decoded(at_, less);
      at_ = less;
      if (startsWith("</")) {
        at_ += 2;
        const std::size_t nameAt = at_;
        if (name("the name of an end tag") != parent.name) {
          at_ = nameAt;
          fail("the end tag </" + parent.name + ">");
        }
        skipSpace();
        expect('>', "\">\" closing </" + parent.name + ">");
        return;
      }
      if (startsWith("<!--")) {
        skipPast("-->", "the end \"-->\" of a comment");
      } else if (startsWith("<![CDATA[")) {
        at_ += 9;
        const std::size_t end = text_.find("]]>", at_);
        if (end == std::string_view::npos) fail("the end \"]]>\" of a CDATA section");
        parent.text.append(text_.substr(at_, end - at_));
        at_ = end + 3;
      } else if (startsWith("<?")) {
        skipPast("?>", "the end \"?>\" of a processing instruction");
      } else {
        parent.children.push_back(element(depth + 1));
      }
    }
  }

  std::string name(const std::string& what) {
    const std::size_t start = at_;
    while (at_ < text_.size() && isNameCharacter(text_[at_])) ++at_;
    if (at_ == start) fail(what);
    return std::string(text_.substr(start, at_ - start));
  }

  // Character data from `begin` to `end` with its references replaced.
  std::string decoded(std::size_t begin, std::size_t end) {
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      if (text_[i] != '&') {
        out += text_[i];
        continue;
      }
      const std::size_t semicolon = text_.find(';', i);
      if (semicolon == std::string_view::npos || semicolon >= end) {
        at_ = i;
        fail("an entity reference ending in \";\"");
      }
      const std::string_view entity = text_.substr(i + 1, semicolon - i - 1);
      if (!appendEntity(out, entity)) {
        at_ = i;
        fail("&amp;, &lt;, &gt;, &quot;, &apos; or a character reference");
      }
      i = semicolon;
    }
    return out;
  }

  static bool appendEntity(std::string& out, std::string_view entity) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [spelling, character] : kNamed) {
      if (entity == spelling) {
        out += character;
        return true;
      }
    }
    if (entity.size() < 2 || entity[0] != '#') return false;
    const bool hex = entity[1] == 'x';
    const std::string_view digits = entity.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t code = 0;
    for (const char c : digits) {
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : hex && std::isxdigit(static_cast<unsigned char>(c))
                            ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                            : -1;
      if (digit < 0) return false;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (code == 0 || code > 0x10ffff) return false;
    appendUtf8(out, code);
    return true;
  }

  bool skipSpace() {
    const std::size_t start = at_;
    while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    return at_ > start;
  }

  bool startsWith(std::string_view prefix) const {
    return text_.substr(at_, prefix.size()) == prefix;
  }

  void skipPast(std::string_view end, const std::string& what) {
    const std::size_t found = text_.find(end, at_ + 1);
    if (found == std::string_view::npos) fail(what);
    at_ = found + end.size();
  }

  void expect(char c, const std::string& what) {
    if (at_ >= text_.size() || text_[at_] != c) fail(what);
    ++at_;
  }

  [[noreturn]] void fail(const std::string& expected) const {
    const TextPosition position = positionInText(text_, at_);
    throw MeshFormatError(file_, position.line, position.column, expected,
                          quotedTextAt(text_, at_));
  }

  const std::string& file_;
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

const std::string* XmlElement::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    if (key == name) return &value;
  }
  return nullptr;
}

const XmlElement* XmlElement::child(std::string_view name) const {
  for (const XmlElement& element : children) {
    if (element.name == name) return &element;
  }
  return nullptr;
}

XmlElement parseXml(const std::string& file, std::string_view text) {
  return XmlParser(file, text).document();
}

std::string escapedXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace meshprobe
