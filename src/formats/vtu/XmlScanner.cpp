/*
 * Walks through an XML text and hands out its tags one by one, each with its name, attributes and
 * offsets. next() looks for the next '<' from position_, lets skipPast move over markup that is no
 * element, and gives the rest to readTag. The reading helpers take a cursor by reference and leave
 * it behind what they consumed; position_ itself moves only once a whole tag is read. Malformed
 * input goes to fail(), which does not return, so the code after a check relies on it. Whether
 * closing tags match opening ones is not checked here.
 */
#include "formats/vtu/XmlScanner.h"

#include <charconv>
#include <cstdint>

#include "formats/Utf8.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isNameCharacter(char c) {
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted undecoded; the cast
  // is needed because char may be signed.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// The pointer leads into `attributes`, so it holds only while the tag lives and the vector is
// unchanged.
const XmlAttribute* XmlTag::attribute(std::string_view attributeName) const {
  for (const XmlAttribute& candidate : attributes) {
    if (candidate.name == attributeName) return &candidate;
  }
  return nullptr;
}

std::string XmlScanner::shownAt(std::size_t offset) const {
  return quotedTextAt(text_, offset);
}

std::optional<XmlTag> XmlScanner::next() {
  while (true) {
    const std::size_t at = text_.find('<', position_);
    if (at == std::string_view::npos) {
      // Staying at the end makes further calls return nothing too, until seek() moves back.
      position_ = text_.size();
      return std::nullopt;
    }
    const std::string_view rest = text_.substr(at);
    // Must be tested before "<!", or a comment would end at the first '>' inside it.
    if (rest.substr(0, 4) == "<!--") {
      skipPast("-->", at + 4, "\"-->\" to close the comment");
    } else if (rest.substr(0, 2) == "<?") {
      skipPast("?>", at + 2, "\"?>\" to close the processing instruction");
    } else if (rest.substr(0, 2) == "<!") {
      skipPast(">", at + 2, "\">\" to close the declaration");
    } else {
      XmlTag tag = readTag(at);
      position_ = tag.end;
      return tag;
    }
  }
}

void XmlScanner::skipPast(std::string_view closing, std::size_t from, const char* what) {
  const std::size_t found = text_.find(closing, from);
  if (found == std::string_view::npos) fail(text_.size(), what, "end of file");
  position_ = found + closing.size();
}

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
    skipBlanks(cursor);
    if (cursor >= text_.size())
      fail(cursor, "\">\" to close <" + std::string(tag.name), "end of file");
    if (text_[cursor] == '>') break;
    // The cursor moves on to the '>', so that tag.end is one behind it on both ways out: "<a/>" at
    // offset 0 ends at 4.
    if (text_.substr(cursor, 2) == "/>" && tag.kind == XmlTag::Kind::Open) {
      tag.kind = XmlTag::Kind::Empty;
      ++cursor;
      break;
    }
    if (tag.kind == XmlTag::Kind::Close)
      fail(cursor, "\">\" to close </" + std::string(tag.name), shownAt(cursor));
    XmlAttribute attribute;
    attribute.name = readName(cursor, "an attribute name or \">\"");
    skipBlanks(cursor);
    if (cursor >= text_.size() || text_[cursor] != '=')
      fail(cursor, "\"=\" after the attribute " + std::string(attribute.name), shownAt(cursor));
    ++cursor;
    skipBlanks(cursor);
    attribute.offset = cursor;
    attribute.value = readValue(cursor);
    // Tested before the attribute is added, or it would find itself.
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
  // An empty name is refused, so each round of readTag's loop consumes something.
  if (at == begin) fail(begin, what, shownAt(begin));
  return text_.substr(begin, at - begin);
}

// A value in single or double quotes, its references to entities replaced.
std::string XmlScanner::readValue(std::size_t& at) {
  if (at >= text_.size() || (text_[at] != '"' && text_[at] != '\''))
    fail(at, "an attribute value in quotes", shownAt(at));
  const char quote = text_[at];
  const std::size_t close = text_.find(quote, at + 1);
  if (close == std::string_view::npos)
    fail(at, "the closing quote of the attribute value", "end of file");
  std::string value;
  for (std::size_t i = at + 1; i < close; ++i) {
    if (text_[i] == '<') fail(i, "an attribute value without \"<\"", "\"<\"");
    if (text_[i] != '&') {
      value += text_[i];
      continue;
    }
    // A semicolon behind the closing quote belongs to later text and closes no reference here.
    const std::size_t semicolon = text_.find(';', i);
    if (semicolon == std::string_view::npos || semicolon > close)
      fail(i, "an entity reference closed by \";\"", shownAt(i));
    const std::string_view entity = text_.substr(i + 1, semicolon - i - 1);
    if (entity == "lt") {
      value += '<';
    } else if (entity == "gt") {
      value += '>';
    } else if (entity == "amp") {
      value += '&';
    } else if (entity == "quot") {
      value += '"';
    } else if (entity == "apos") {
      value += '\'';
    } else {
      // "#x41" gives the digits "41" in base 16, "#65" the digits "65" in base 10; both are code
      // 65, 'A'. A bare "#x" is taken as decimal and fails on the 'x'.
      const bool hex = entity.size() > 2 && entity[0] == '#' && entity[1] == 'x';
      const std::string_view digits = entity.substr(hex ? 2 : 1);
      std::uint32_t code = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (entity.empty() || entity[0] != '#' || digits.empty() || error != std::errc() ||
          end != digits.data() + digits.size() || code == 0 || code > 0x10ffff)
        fail(i, "an entity that XML defines (&lt; &gt; &amp; &quot; &apos; &#N;)",
             "&" + std::string(entity.substr(0, 20)) + ";");
      appendUtf8(value, code);
    }
    // The loop's own step then passes the semicolon. Replaced text is not scanned again:
    // "&amp;lt;" becomes "&lt;", not "<".
    i = semicolon;
  }
  at = close + 1;
  return value;
}

void XmlScanner::skipBlanks(std::size_t& at) const {
  while (at < text_.size() && isBlank(text_[at])) ++at;
}

}  // namespace meshprobe
