/*
 * Builds an owned tree of elements from the tags a scanner yields, and escapes text for writing
 * XML back out. Parsing pulls tags one at a time: the document step takes the root, recursion
 * consumes the input up to each matching end tag, and a final pull checks that nothing but blanks
 * follows. All levels share one scanner, so its position carries the progress between calls.
 * Lookups on the finished tree are linear and return pointers into it.
 */
#include "formats/xdmf/XmlDocument.h"

#include <optional>
#include <utility>

#include "formats/XmlScanner.h"

namespace meshprobe {
namespace {

// An XML document is shallow in any mesh file; the bound keeps a hostile one from exhausting
// the stack.
constexpr int kMaxDepth = 64;

// The tree of the tags that the scanner reads.
class XmlParser {
 public:
  XmlParser(const std::string& file, std::string_view text) : xml_(file, text), end_(text.size()) {}

  XmlElement document() {
    XmlText before;
    const std::optional<XmlTag> root = xml_.next(&before);
    if (before.firstNonBlank != std::string_view::npos)
      fail(before.firstNonBlank, "the document's root element");
    if (!root || root->kind == XmlTag::Kind::Close)
      fail(root ? root->offset : end_, "the document's root element");
    XmlElement element = elementOf(*root, 0);
    XmlText after;
    const std::optional<XmlTag> extra = xml_.next(&after);
    if (after.firstNonBlank != std::string_view::npos)
      fail(after.firstNonBlank, "the end of the document after its root element");
    if (extra) fail(extra->offset, "the end of the document after its root element");
    return element;
  }

 private:
  XmlElement elementOf(const XmlTag& tag, int depth) {
    // The root has depth 0, so an element 64 levels below it passes and one at 65 fails.
    if (depth > kMaxDepth)
      fail(tag.offset, "elements nested at most " + std::to_string(kMaxDepth) + " deep");
    XmlElement element;
    element.name = std::string(tag.name);
    element.offset = tag.offset;
    for (const XmlAttribute& attribute : tag.attributes)
      element.attributes.emplace_back(std::string(attribute.name), attribute.value);
    // An empty tag has no end tag; entering the loop would consume the parent's tags.
    if (tag.kind == XmlTag::Kind::Empty) return element;
    // Each recursion level has its own text, so a child's characters stay out of its parent's.
    XmlText text;
    for (;;) {
      const std::optional<XmlTag> inner = xml_.next(&text);
      if (!inner) fail(end_, "the end tag </" + element.name + ">");
      if (inner->kind == XmlTag::Kind::Close) {
        // The offset skips "</" to point at the mismatched name.
        if (inner->name != element.name)
          fail(inner->offset + 2, "the end tag </" + element.name + ">");
        element.text = std::move(text.data);
        return element;
      }
      element.children.push_back(elementOf(*inner, depth + 1));
    }
  }

  [[noreturn]] void fail(std::size_t offset, const std::string& expected) const {
    xml_.fail(offset, expected, xml_.shownAt(offset));
  }

  XmlScanner xml_;
  std::size_t end_;
};

}  // namespace

const std::string* XmlElement::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    // The pointer is valid only while the element's attributes stay unchanged.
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
  // One pass over the input leaves the added ampersands alone: "a<&" becomes "a&lt;&amp;".
  // Apostrophes pass unchanged, so attribute values need double quotes.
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
