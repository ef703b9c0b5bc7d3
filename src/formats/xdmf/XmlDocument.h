#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The XML that XDMF files are written in, as a tree of elements with their attributes and text,
// read by the XML scanner: declarations, processing instructions, comments and a DOCTYPE are
// skipped, entity and character references decoded, CDATA sections kept as text.
namespace meshprobe {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // the character data directly inside the element, entities decoded
  std::vector<XmlElement> children;
  std::size_t offset = 0;  // of the '<' that opens the element, for messages

  // The value of attribute `name`; nullptr when the element has none.
  const std::string* attribute(std::string_view name) const;
  // The first child element called `name`; nullptr when there is none.
  const XmlElement* child(std::string_view name) const;
};

// Parses `text`; throws MeshFormatError "FILE:LINE:COLUMN: expected ..., found ..." at the first
// thing that is not well-formed XML.
XmlElement parseXml(const std::string& file, std::string_view text);

// `text` with &, <, >, " written as entities, for attribute values and text.
std::string escapedXml(std::string_view text);

}  // namespace meshprobe
