#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/Tokenizer.h"

// The one reader of XML's syntax, for VTK's files and XDMF's: elements with attributes, text
// and CDATA sections between them, comments, the declaration, a DOCTYPE and processing
// instructions. Tags are read one at a time, in file order; entity and character references are
// replaced by their characters, in attribute values and, where it is asked for, in text.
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

// The character data between two tags: text with its references replaced and CDATA sections
// as they are, and where the first of it that is not white space stands (npos: none).
struct XmlText {
  std::string data;
  std::size_t firstNonBlank = std::string_view::npos;
};

class XmlScanner {
 public:
  // Errors are MeshFormatError "FILE:LINE:COLUMN: expected ..., found ...".
  XmlScanner(std::string file, std::string_view text) : file_(std::move(file)), text_(text) {}
  explicit XmlScanner(const MeshTokenizer& in) : XmlScanner(in.fileName(), in.text()) {}

  // The next tag from the current position on, skipping comments, declarations and processing
  // instructions; nothing at the end of the text. The character data passed over is appended to
  // `text` where one is given, and skipped unread where not.
  std::optional<XmlTag> next(XmlText* text = nullptr);
  std::size_t position() const { return position_; }
  void seek(std::size_t offset) { position_ = offset; }

  [[noreturn]] void fail(std::size_t offset, const std::string& expected,
                         const std::string& found) const;
  // What stands at `offset`, for a message: a few characters in quotes, or "end of file".
  std::string shownAt(std::size_t offset) const;

 private:
  void skipPast(std::string_view closing, std::size_t from, const char* what);
  void skipDeclaration(std::size_t from);
  void appendText(XmlText& text, std::size_t begin, std::size_t end) const;
  XmlTag readTag(std::size_t at);
  std::string_view readName(std::size_t& at, const char* what);
  std::string readValue(std::size_t& at, std::string_view attribute);
  void appendDecoded(std::string& out, std::size_t begin, std::size_t end) const;
  void skipBlanks(std::size_t& at) const;

  std::string file_;
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace meshprobe
