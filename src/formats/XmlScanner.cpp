/*
 * Reads XML as a stream of tags over a text held as a view. next() looks for each '<' from
 * position_, steps over comments, CDATA, processing instructions and declarations, and lets
 * readTag parse what is left with a cursor of its own. Text between tags and attribute values both
 * pass through appendDecoded, which replaces references. Tag and attribute names are views into
 * the text, which must outlive them, while values are copies. Nesting is not tracked: matching a
 * closing tag to its opening one is left to the caller.
 */
#include "formats/XmlScanner.h"

#include <charconv>
#include <cstdint>
#include <utility>

#include "formats/Utf8.h"
#include "input/MeshText.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Bytes from 0x80 up are parts of UTF-8 sequences and pass undecoded; the cast is needed because
// char may be signed.
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// Appends the character that `entity` (the text between '&' and ';') names; false for a name
// that XML does not define and a character reference that is no character.
bool appendEntity(std::string& out, std::string_view entity) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [spelling, character] : kNamed) {
    if (entity == spelling) {
      out += character;
      return true;
    }
  }
  if (entity.empty() || entity[0] != '#') return false;
  // "#x41" is read as hex digits 41 and gives 'A', as "#65" does in decimal. A bare "#x" is not
  // taken as hex, so its 'x' fails as a decimal digit.
  const bool hex = entity.size() > 2 && entity[1] == 'x';
  const std::string_view digits = entity.substr(hex ? 2 : 1);
  std::uint32_t code = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  // Comparing end with the end of the digits refuses trailing characters, as in "#65z"; a number
  // too large for 32 bits shows up in error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code == 0 ||
      code > 0x10ffff)
    return false;
  appendUtf8(out, code);
  return true;
}

}  // namespace

// The pointer leads into this tag's own vector, so it is valid only while the tag lives and its
// attributes stay unchanged.
const XmlAttribute* XmlTag::attribute(std::string_view attributeName) const {
  for (const XmlAttribute& candidate : attributes) {
    if (candidate.name == attributeName) return &candidate;
  }
  return nullptr;
}

// The offset is clamped to the text's size, so an error at the end of the file still gets a line
// and column.
void XmlScanner::fail(std::size_t offset, const std::string& expected,
                      const std::string& found) const {
  const TextPosition at = positionInText(text_, std::min(offset, text_.size()));
  throw MeshFormatError(file_, at.line, at.column, expected, found);
}

std::string XmlScanner::shownAt(std::size_t offset) const {
  return quotedTextAt(text_, offset);
}

std::optional<XmlTag> XmlScanner::next(XmlText* text) {
  while (true) {
    const std::size_t at = text_.find('<', position_);
    // Runs before position_ moves on. Pieces on both sides of a comment are joined: "a<!-- c -->b"
    // gives "ab".
    if (text != nullptr) appendText(*text, position_, std::min(at, text_.size()));
    if (at == std::string_view::npos) {
      position_ = text_.size();
      return std::nullopt;
    }
    const std::string_view rest = text_.substr(at);
    // The comment and CDATA openers must be tested before the plain "<!", which they also begin
    // with.
    if (rest.substr(0, 4) == "<!--") {
      skipPast("-->", at + 4, "\"-->\" to close the comment");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      skipPast("]]>", at + 9, "\"]]>\" to close the CDATA section");
      if (text != nullptr) {
        // position_ is now behind "]]>", hence the 3 taken off: for "<![CDATA[ab]]>" at offset 0
        // it is 14, and 14 - 3 - 9 leaves the 2 characters. They are copied without replacing
        // references.
        text->data.append(text_.substr(at + 9, position_ - 3 - (at + 9)));
        if (text->firstNonBlank == std::string_view::npos) text->firstNonBlank = at;
      }
    } else if (rest.substr(0, 2) == "<?") {
      skipPast("?>", at + 2, "\"?>\" to close the processing instruction");
    } else if (rest.substr(0, 2) == "<!") {
      skipDeclaration(at + 2);
    } else {
      XmlTag tag = readTag(at);
      position_ = tag.end;
      return tag;
    }
  }
}

// Callers pass a `from` behind the opener, so the opener's own characters cannot serve as the
// closing: "<!-->" does not close itself.
void XmlScanner::skipPast(std::string_view closing, std::size_t from, const char* what) {
  const std::size_t found = text_.find(closing, from);
  if (found == std::string_view::npos) fail(text_.size(), what, "end of file");
  position_ = found + closing.size();
}

// A declaration such as a DOCTYPE ends at the first '>' outside brackets: XDMF's DOCTYPE holds
// an internal subset in them.
void XmlScanner::skipDeclaration(std::size_t from) {
  bool inSubset = false;
  for (std::size_t at = from; at < text_.size(); ++at) {
    if (text_[at] == '[') inSubset = true;
    if (text_[at] == ']') inSubset = false;
    if (text_[at] == '>' && !inSubset) {
      position_ = at + 1;
      return;
    }
  }
  fail(text_.size(), "\">\" to close the declaration", "end of file");
}

// Blanks are looked for in the raw text, so firstNonBlank is an offset that fail() can turn into a
// line and column. Once set, it is kept through later pieces.
void XmlScanner::appendText(XmlText& text, std::size_t begin, std::size_t end) const {
  if (text.firstNonBlank == std::string_view::npos) {
    for (std::size_t at = begin; at < end; ++at) {
      if (!isBlank(text_[at])) {
        text.firstNonBlank = at;
        break;
      }
    }
  }
  appendDecoded(text.data, begin, end);
}

// Leaves position_ alone; next() moves it to tag.end once the whole tag has been read.
XmlTag XmlScanner::readTag(std::size_t at) {
  XmlTag tag;
  tag.offset = at;
  std::size_t cursor = at + 1;
  if (cursor < text_.size() && text_[cursor] == '/') {
    tag.kind = XmlTag::Kind::Close;
    ++cursor;
  }
  tag.name = readName(cursor, "an element name");
  while (true) {
    const std::size_t blank = cursor;
    skipBlanks(cursor);
    if (cursor >= text_.size())
      fail(cursor, "\">\" to close <" + std::string(tag.name), "end of file");
    if (text_[cursor] == '>') break;
    // Stepping over the '/' leaves the cursor on '>' as in the other case, so tag.end is computed
    // alike for both. A closing tag written "</a/>" does not get here and is refused below.
    if (text_.substr(cursor, 2) == "/>" && tag.kind == XmlTag::Kind::Open) {
      tag.kind = XmlTag::Kind::Empty;
      ++cursor;
      break;
    }
    if (tag.kind == XmlTag::Kind::Close)
      fail(cursor, "\">\" to close </" + std::string(tag.name), shownAt(cursor));
    // An unmoved cursor means that two attributes touch, as in a="1"b="2". Before the first
    // attribute no test is needed: readName stopped at a character that no name holds, so the next
    // readName refuses it.
    if (cursor == blank && !tag.attributes.empty())
      fail(cursor, "white space, \">\" or \"/>\" in the tag of <" + std::string(tag.name) + ">",
           shownAt(cursor));
    XmlAttribute attribute;
    attribute.name = readName(cursor, "an attribute name or \">\"");
    skipBlanks(cursor);
    if (cursor >= text_.size() || text_[cursor] != '=')
      fail(cursor, "\"=\" after the attribute " + std::string(attribute.name), shownAt(cursor));
    ++cursor;
    skipBlanks(cursor);
    attribute.offset = cursor;
    attribute.value = readValue(cursor, attribute.name);
    // Must come before push_back, or the attribute would find itself.
    if (tag.attribute(attribute.name) != nullptr)
      fail(attribute.offset, "one value of the attribute " + std::string(attribute.name),
           "a second one");
    tag.attributes.push_back(std::move(attribute));
  }
  tag.end = cursor + 1;
  return tag;
}

std::string_view XmlScanner::readName(std::size_t& at, const char* what) {
  const std::size_t begin = at;
  while (at < text_.size() && isNameCharacter(text_[at])) ++at;
  if (at == begin) fail(begin, what, shownAt(begin));
  return text_.substr(begin, at - begin);
}

// A value in single or double quotes, its references replaced.
std::string XmlScanner::readValue(std::size_t& at, std::string_view attribute) {
  if (at >= text_.size() || (text_[at] != '"' && text_[at] != '\''))
    fail(at, "a quoted value of attribute " + std::string(attribute), shownAt(at));
  // The closing quote must be the same character as the opening one, so "it's" in double quotes
  // keeps its apostrophe.
  const std::size_t close = text_.find(text_[at], at + 1);
  if (close == std::string_view::npos)
    fail(at, "the closing quote of attribute " + std::string(attribute), "end of file");
  // Searched within the value only: behind a DataArray's tag stand its values, up to the whole
  // file.
  const std::size_t less = text_.substr(0, close).find('<', at + 1);
  if (less != std::string_view::npos) fail(less, "an attribute value without \"<\"", "\"<\"");
  std::string value;
  appendDecoded(value, at + 1, close);
  at = close + 1;
  return value;
}

// Makes a single pass, so replaced text is not decoded again: "&amp;lt;" gives "&lt;".
void XmlScanner::appendDecoded(std::string& out, std::size_t begin, std::size_t end) const {
  out.reserve(out.size() + (end - begin));
  for (std::size_t i = begin; i < end; ++i) {
    if (text_[i] != '&') {
      out += text_[i];
      continue;
    }
    const std::size_t semicolon = text_.find(';', i);
    // A semicolon at or behind `end` belongs to later text and does not close the reference.
    if (semicolon == std::string_view::npos || semicolon >= end)
      fail(i, "an entity reference closed by \";\"", shownAt(i));
    if (!appendEntity(out, text_.substr(i + 1, semicolon - i - 1)))
      fail(i, "&amp;, &lt;, &gt;, &quot;, &apos; or a character reference",
           quotedToken(text_.substr(i, semicolon + 1 - i)));
    // The loop's ++i then steps past the semicolon.
    i = semicolon;
  }
}

void XmlScanner::skipBlanks(std::size_t& at) const {
  while (at < text_.size() && isBlank(text_[at])) ++at;
}

}  // namespace meshprobe
