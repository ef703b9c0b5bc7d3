#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/Tokenizer.h"

// The part of XML that VTK's files use: elements with attributes, text between them, comments,
// the declaration and processing instructions. Tags are read one at a time, in file order;
// entity references in attribute values are replaced by their characters.
namespace meshprobe {

struct XmlAttribute {
  std::string_view name;
  std::string value;
  std::size_t offset;  // of the value's opening quote
};

struct XmlTag {
  enum class Kind { Open, Close, Empty };  // <a ...>, </a>, <a .../>
  Kind kind = Kind::Open;
  std::string_view name;
  std::vector<XmlAttribute> attributes;
  std::size_t offset = 0;  // of the '<'
  std::size_t end = 0;     // behind the '>'

  const XmlAttribute* attribute(std::string_view attributeName) const;
};

class XmlScanner {
 public:
  // Reports errors through the tokenizer, with the line and column of their offset.
  explicit XmlScanner(const MeshTokenizer& in) : in_(in), text_(in.text()) {}

  // The next tag from the current position on, skipping text, comments, the declaration and
  // processing instructions; nothing at the end of the text.
  std::optional<XmlTag> next();
  std::size_t position() const { return position_; }
  void seek(std::size_t offset) { position_ = offset; }

  [[noreturn]] void fail(std::size_t offset, const std::string& expected,
                         const std::string& found) const {
    in_.failAt(offset, expected, found);
  }
  // What stands at `offset`, for a message: a few characters in quotes, or "end of file".
  std::string shownAt(std::size_t offset) const;

 private:
  void skipPast(std::string_view closing, std::size_t from, const char* what);
  XmlTag readTag(std::size_t at);
  std::string_view readName(std::size_t& at, const char* what);
  std::string readValue(std::size_t& at);
  void skipBlanks(std::size_t& at) const;

  const MeshTokenizer& in_;
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace meshprobe
