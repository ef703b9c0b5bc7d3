// VTK XML UnstructuredGrid into the compact mesh. The file is walked once for its layout (the
// pieces, their arrays and where each array's values stand), then the arrays that the mesh needs
// are decoded: ASCII, base64 inline, or appended (raw or base64), each zlib-compressed or not.
#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatModules.h"
#include "formats/XmlScanner.h"
#include "formats/vtk/VtkCells.h"
#include "formats/vtk/VtkValues.h"
#include "formats/vtu/Base64.h"
#include "input/BinaryCursor.h"
#include "input/MeshText.h"
#include "input/Tokenizer.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {
namespace {

using vtk::ValueType;

// zlib's deflate cannot shrink data by more than about 1032 to 1: a block that claims more than
// this many bytes per compressed byte is refused before room is made for it.
constexpr std::uint64_t kMostInflation = 1100;

// Binary stands for base64 text inside the element itself, Appended for values that lie at an
// offset into the shared data of <AppendedData>.
enum class ArrayFormat { Ascii, Binary, Appended };

// A DataArray as the walk finds it: what it holds and where its values stand.
struct ArrayPlace {
  std::string name;
  ValueType type = ValueType::Float64;
  // Stays 1 when the tag has no NumberOfComponents. The points must have 3 and an id array 1,
  // which is checked when the array is decoded.
  std::uint64_t components = 1;
  ArrayFormat format = ArrayFormat::Ascii;
  // Counted from the byte after the "_" of the appended data, and set for Appended arrays alone.
  // With base64 it counts characters of the encoded text, not decoded bytes.
  std::uint64_t appendedOffset = 0;
  // Kept so that the second pass, long after the walk, can still point its errors at the array's
  // tag.
  std::size_t tagOffset = 0;
  // The text inside the element up to its first child or its end tag (ASCII and base64 values).
  std::size_t contentBegin = 0;
  std::size_t contentEnd = 0;
};

// The counts come from the tag of the piece and the places from its children. An absent array is
// no error at this stage: pieceMesh asks for the points if there are points, and for the cell
// arrays if there are cells, so an empty piece needs none of them.
struct PieceLayout {
  std::size_t tagOffset = 0;
  std::uint64_t points = 0;
  std::uint64_t cells = 0;
  std::optional<ArrayPlace> coordinates;
  std::optional<ArrayPlace> connectivity;
  std::optional<ArrayPlace> offsets;
  std::optional<ArrayPlace> types;
  std::vector<ArrayPlace> cellData;
};

// The bytes of a binary array: base64 text, or the raw bytes of the appended data.
class ByteSource {
 public:
  // byteSource hands out the derived classes as unique_ptr<ByteSource>, which deletes them through
  // this base.
  virtual ~ByteSource() = default;
  virtual void read(char* out, std::size_t count) = 0;
  // An upper bound, not an exact count. Sizes claimed by a file are held against it before memory
  // is set aside for them.
  virtual std::size_t bytesLeftAtMost() const = 0;
};

class Base64Bytes : public ByteSource {
 public:
  Base64Bytes(std::string_view text, std::size_t begin, std::size_t end,
              Base64Decoder::Failure fail)
      : decoder_(text, begin, end, std::move(fail)) {}
  void read(char* out, std::size_t count) override { decoder_.read(out, count); }
  std::size_t bytesLeftAtMost() const override { return decoder_.bytesLeftAtMost(); }

 private:
  Base64Decoder decoder_;
};

// Starts at begin, which must not lie past the end of the text, or left_ would wrap around;
// byteSource checks the array's offset first. The bound runs to the end of the file and so counts
// the closing tags behind the data too.
class RawBytes : public ByteSource {
 public:
  RawBytes(const std::string& fileName, std::string_view text, std::size_t begin)
      : cursor_(fileName, text, begin, false), left_(text.size() - begin) {}
  void read(char* out, std::size_t count) override {
    std::memcpy(out, cursor_.take(count, {"appended data"}), count);
    left_ -= count;
  }
  std::size_t bytesLeftAtMost() const override { return left_; }

 private:
  BinaryCursor cursor_;
  std::size_t left_;
};

std::string valuesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " value" : " values");
}

// Reads one file in two passes that share the members below: readLayout fills pieces_, the
// attributes of the file and the range of the appended data, then pieceMesh decodes piece by
// piece. The layout has to be complete first, because appended values stand behind all the pieces
// that refer to them. Meant for a single call of read(), since the scanner moves through the text
// and pieces_ grows.
class VtuReader {
 public:
  VtuReader(MeshTokenizer& in, const ReadOptions& options)
      : in_(in), xml_(in), text_(in.text()), options_(options) {}

  Mesh read() {
    readLayout();
    Mesh mesh;
    // The first piece becomes the mesh and later ones are joined to it in file order. A grid
    // without pieces gives a default Mesh. If a piece cannot be joined, the error points at that
    // piece's tag.
    for (std::size_t p = 0; p < pieces_.size(); ++p) {
      const Mesh piece = pieceMesh(pieces_[p]);
      if (p == 0) {
        mesh = piece;
        continue;
      }
      vtk::appendPiece(mesh, piece,
                       [&](vtk::CellPart, const std::string& expected, const std::string& found) {
                         xml_.fail(pieces_[p].tagOffset, expected, found);
                       });
    }
    return mesh;
  }

 private:
  // The walk: <VTKFile> <UnstructuredGrid> <Piece>... </UnstructuredGrid> [<AppendedData>]
  // </VTKFile>, other elements stepped over.
  void readLayout() {
    const XmlTag root = nextTag("<VTKFile>");
    if (root.kind == XmlTag::Kind::Close || root.name != "VTKFile")
      xml_.fail(root.offset, "<VTKFile>", tagText(root));
    // Comes before the arrays because the byte order, the width of the header words and the
    // compression set here decide how every binary array is decoded.
    readFileAttributes(root);
    if (root.kind == XmlTag::Kind::Empty)
      xml_.fail(root.offset, "<UnstructuredGrid>", "<VTKFile/>");
    while (true) {
      const XmlTag tag = nextTag("</VTKFile>");
      if (tag.kind == XmlTag::Kind::Close) {
        expectClose(tag, "VTKFile");
        break;
      }
      if (tag.name == "UnstructuredGrid") {
        if (tag.kind == XmlTag::Kind::Open) readGrid();
        // An empty <UnstructuredGrid/> counts as seen too: it is a grid with no pieces, not a file
        // without a grid.
        gridSeen_ = true;
      } else if (tag.name == "AppendedData") {
        readAppendedStart(tag);
        break;  // raw appended bytes may hold anything, "<" too
      } else {
        stepOver(tag);
      }
    }
    // The walk ends at <AppendedData>, so a grid has to stand in front of that element to be
    // found.
    if (!gridSeen_) xml_.fail(root.offset, "an <UnstructuredGrid> in the <VTKFile>", "none");
  }

  void readFileAttributes(const XmlTag& root) {
    const std::string type = attributeOr(root, "type", "");
    if (type != "UnstructuredGrid")
      failAttribute(root, "type", "a VTKFile of type \"UnstructuredGrid\"",
                    type.empty() ? "none" : quotedToken(type));
    const std::string order = attributeOr(root, "byte_order", "LittleEndian");
    if (order != "LittleEndian" && order != "BigEndian")
      failAttribute(root, "byte_order", "byte_order \"LittleEndian\" or \"BigEndian\"",
                    quotedToken(order));
    // The swap follows from the file's byte order alone, which takes the machine to be
    // little-endian.
    swapBytes_ = order == "BigEndian";
    const std::string header = attributeOr(root, "header_type", "UInt32");
    if (header != "UInt32" && header != "UInt64")
      failAttribute(root, "header_type", "header_type \"UInt32\" or \"UInt64\"",
                    quotedToken(header));
    // An absent header_type means UInt32, thus words of 4 bytes. A wrong width would shift
    // everything behind the first count of each binary array.
    headerBytes_ = header == "UInt64" ? 8 : 4;
    const std::string compressor = attributeOr(root, "compressor", "");
    if (!compressor.empty() && compressor != "vtkZLibDataCompressor")
      failAttribute(root, "compressor", "no compressor or \"vtkZLibDataCompressor\"",
                    quotedToken(compressor));
    compressed_ = !compressor.empty();
  }

  void readGrid() {
    while (true) {
      const XmlTag tag = nextTag("</UnstructuredGrid>");
      if (tag.kind == XmlTag::Kind::Close) return expectClose(tag, "UnstructuredGrid");
      if (tag.name == "Piece")
        readPieceLayout(tag);
      else
        stepOver(tag);
    }
  }

  // Takes the layout of one piece and decodes nothing. A piece written as an empty element is kept
  // as well, with its counts, so that pieceMesh still checks them.
  void readPieceLayout(const XmlTag& pieceTag) {
    PieceLayout piece;
    piece.tagOffset = pieceTag.offset;
    piece.points = countAttribute(pieceTag, "NumberOfPoints");
    piece.cells = countAttribute(pieceTag, "NumberOfCells");
    if (pieceTag.kind == XmlTag::Kind::Open) {
      while (true) {
        const XmlTag tag = nextTag("</Piece>");
        if (tag.kind == XmlTag::Kind::Close) {
          expectClose(tag, "Piece");
          break;
        }
        if (tag.name == "Points" || tag.name == "Cells" || tag.name == "CellData")
          readArrays(tag, piece);
        else
          stepOver(tag);
      }
    }
    pieces_.push_back(std::move(piece));
  }

  // The DataArrays of <Points>, <Cells> or <CellData>.
  void readArrays(const XmlTag& section, PieceLayout& piece) {
    // An empty element has no end tag; walking on would take the end tag of the piece for that of
    // this section.
    if (section.kind == XmlTag::Kind::Empty) return;
    const std::string_view kind = section.name;
    while (true) {
      const XmlTag tag = nextTag("</" + std::string(kind) + ">");
      if (tag.kind == XmlTag::Kind::Close) return expectClose(tag, kind);
      if (tag.name != "DataArray") {
        stepOver(tag);
        continue;
      }
      ArrayPlace array = readArrayPlace(tag);
      // Moves the scanner past the content and the end tag of the array, so that the next tag is a
      // sibling. The content was already located in readArrayPlace and is not lost.
      stepOver(tag);
      if (kind == "Points") {
        // The name serves the error messages here, as the points are recognised by their section
        // and not by a name. Of several arrays in <Points> the first is kept.
        if (array.name.empty()) array.name = "Points";
        if (!piece.coordinates) piece.coordinates = std::move(array);
      } else if (kind == "CellData") {
        // All arrays of the cell data are kept, since which of them hold material, border and
        // group ids is settled in idArrayOf, from their names and the options.
        piece.cellData.push_back(std::move(array));
      } else if (array.name == "connectivity") {
        // The cell arrays are told apart by name. A repeated name replaces the earlier array, and
        // arrays with names other than these three are ignored.
        piece.connectivity = std::move(array);
      } else if (array.name == "offsets") {
        piece.offsets = std::move(array);
      } else if (array.name == "types") {
        piece.types = std::move(array);
      }
    }
  }

  ArrayPlace readArrayPlace(const XmlTag& tag) {
    ArrayPlace array;
    array.tagOffset = tag.offset;
    array.name = attributeOr(tag, "Name", "");
    const std::string type = attributeOr(tag, "type", "");
    const std::optional<ValueType> valueType = vtk::xmlValueType(type);
    if (!valueType)
      failAttribute(tag, "type", "a numeric type of VTK (Int8 ... UInt64, Float32, Float64)",
                    type.empty() ? "none" : quotedToken(type));
    array.type = *valueType;
    if (tag.attribute("NumberOfComponents") != nullptr)
      array.components = countAttribute(tag, "NumberOfComponents");
    const std::string format = attributeOr(tag, "format", "");
    if (format == "ascii") {
      array.format = ArrayFormat::Ascii;
    } else if (format == "binary") {
      array.format = ArrayFormat::Binary;
    } else if (format == "appended") {
      array.format = ArrayFormat::Appended;
      array.appendedOffset = countAttribute(tag, "offset");
    } else {
      failAttribute(tag, "format", "format \"ascii\", \"binary\" or \"appended\"",
                    format.empty() ? "none" : quotedToken(format));
    }
    // Without an end tag of its own the array has no content, so the range is empty and stands
    // right behind the tag.
    array.contentBegin = array.contentEnd = tag.end;
    if (tag.kind == XmlTag::Kind::Open) {
      // ASCII and base64 values contain no "<", so the next one ends them, whether it opens a
      // child such as <InformationKey> or closes the array.
      const std::size_t next = text_.find('<', tag.end);
      array.contentEnd = next == std::string_view::npos ? text_.size() : next;
    }
    return array;
  }

  // <AppendedData encoding="raw|base64"> then blanks, "_", and the data.
  void readAppendedStart(const XmlTag& tag) {
    const std::string encoding = attributeOr(tag, "encoding", "");
    if (encoding != "raw" && encoding != "base64")
      failAttribute(tag, "encoding", "encoding \"raw\" or \"base64\"",
                    encoding.empty() ? "none" : quotedToken(encoding));
    appendedBase64_ = encoding == "base64";
    std::size_t at = tag.end;
    while (at < text_.size() &&
           (text_[at] == ' ' || text_[at] == '\n' || text_[at] == '\r' || text_[at] == '\t'))
      ++at;
    if (tag.kind != XmlTag::Kind::Open || at >= text_.size() || text_[at] != '_')
      xml_.fail(at, "\"_\" in front of the appended data", xml_.shownAt(at));
    // Offset 0 of an appended array means the byte right behind the "_". As at least one byte
    // stands in front, this is never 0 once set, and byteSource takes 0 to mean that there is no
    // appended data.
    appendedBegin_ = at + 1;
    // Base64 data ends where the closing tag starts; raw data may hold any byte.
    const std::size_t close = text_.find('<', appendedBegin_);
    appendedEnd_ = appendedBase64_ && close != std::string_view::npos ? close : text_.size();
  }

  // Steps over the element that `tag` opens, with everything inside it.
  void stepOver(const XmlTag& tag) {
    if (tag.kind != XmlTag::Kind::Open) return;
    // Each child is stepped over by a call of its own, so the first end tag seen at this level
    // must be that of this element, even where a child has the same name.
    while (true) {
      const XmlTag inner = nextTag("</" + std::string(tag.name) + ">");
      if (inner.kind == XmlTag::Kind::Close) return expectClose(inner, tag.name);
      stepOver(inner);
    }
  }

  // Reads a tag where the file may not end yet. xml_.fail does not return, so the tag is there
  // when it is moved out.
  XmlTag nextTag(const std::string& expected) {
    std::optional<XmlTag> tag = xml_.next();
    if (!tag) xml_.fail(text_.size(), expected, "end of file");
    return std::move(*tag);
  }

  void expectClose(const XmlTag& tag, std::string_view name) const {
    if (tag.name != name) xml_.fail(tag.offset, "</" + std::string(name) + ">", tagText(tag));
  }

  static std::string tagText(const XmlTag& tag) {
    return std::string(tag.kind == XmlTag::Kind::Close ? "</" : "<") + std::string(tag.name) + ">";
  }

  static std::string attributeOr(const XmlTag& tag, std::string_view name,
                                 const std::string& otherwise) {
    const XmlAttribute* const attribute = tag.attribute(name);
    return attribute != nullptr ? attribute->value : otherwise;
  }

  // Points at the attribute if the tag has it, otherwise at the tag, so a missing attribute is
  // reported at a place that exists.
  [[noreturn]] void failAttribute(const XmlTag& tag, std::string_view name,
                                  const std::string& expected, const std::string& found) const {
    const XmlAttribute* const attribute = tag.attribute(name);
    xml_.fail(attribute != nullptr ? attribute->offset : tag.offset, expected, found);
  }

  std::uint64_t countAttribute(const XmlTag& tag, std::string_view name) const {
    const XmlAttribute* const attribute = tag.attribute(name);
    const std::string expected = "a whole number of 0 or more for " + std::string(name);
    if (attribute == nullptr) xml_.fail(tag.offset, expected, "no " + std::string(name));
    const std::string& value = attribute->value;
    std::uint64_t count = 0;
    // Reads into an unsigned type and must use up the whole value: "-1", " 12", "12.0" and numbers
    // beyond 64 bits are all refused, and a count is never cut short.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
      xml_.fail(attribute->offset, expected, quotedToken(value));
    return count;
  }

  // The second pass: the arrays of one piece, decoded and checked.
  Mesh pieceMesh(const PieceLayout& piece) {
    // The compact mesh has one node record more than there are points, the unused first one that
    // VtuWriter skips. With at most 2147483646 points the node count still fits 32 signed bits,
    // and the product with 3 below cannot overflow.
    if (piece.points > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max() - 1))
      xml_.fail(piece.tagOffset, "at most 2147483646 points", std::to_string(piece.points));
    vtk::CellTables tables;
    if (piece.points > 0) {
      const ArrayPlace& points = required(piece.coordinates, piece, "a <Points> DataArray");
      if (points.components != 3)
        xml_.fail(points.tagOffset, "3 components of the points",
                  std::to_string(points.components));
      tables.points = decode<double>(points, piece.points * 3);
      requireFinite(points, tables.points);
    }
    // VTK stores where each cell ends, while the table also wants where the first begins. Two
    // tetrahedra have the ends 4 and 8 and give 0, 4, 8: cell i covers the entries from offsets[i]
    // up to offsets[i + 1]. Without cells the table is the single 0.
    tables.offsets.push_back(0);
    if (piece.cells > 0) {
      const ArrayPlace& offsets = required(piece.offsets, piece, "the cells' offsets array");
      const std::vector<std::int64_t> ends = decode<std::int64_t>(offsets, piece.cells);
      tables.offsets.insert(tables.offsets.end(), ends.begin(), ends.end());
      // The end of the last cell is the length of the connectivity, which no attribute gives.
      // decode has returned exactly piece.cells values, at least one here, so back() is valid.
      const std::int64_t size = ends.back();
      const ArrayPlace& connectivity =
          required(piece.connectivity, piece, "the cells' connectivity array");
      // Has to come before the cast below, which would turn -1 into an enormous unsigned count.
      if (size < 0)
        xml_.fail(offsets.tagOffset, "a last offset of 0 or more", std::to_string(size));
      tables.connectivity = decode<std::int64_t>(connectivity, static_cast<std::uint64_t>(size));
      tables.types =
          decode<std::int64_t>(required(piece.types, piece, "the cells' types array"), piece.cells);
      // Each of these tables stays empty if the piece has no such array. The group array, unlike
      // the other two, has no option to choose its name.
      tables.materials = idArray(piece, options_.materialArray, "material");
      tables.borders = idArray(piece, options_.borderArray, "border");
      tables.groups = idArray(piece, std::nullopt, "group");
    }
    return vtk::meshOfCells(
        tables, [&](vtk::CellPart part, const std::string& expected, const std::string& found) {
          xml_.fail(placeOf(piece, part), expected, found);
        });
  }

  // Turns the part that meshOfCells objects to into a place in the file. Parts not named here fall
  // back on the types array, and an array that the piece lacks falls back on the piece's tag.
  std::size_t placeOf(const PieceLayout& piece, vtk::CellPart part) const {
    const std::optional<ArrayPlace>* array = &piece.types;
    if (part == vtk::CellPart::Connectivity) array = &piece.connectivity;
    if (part == vtk::CellPart::Offsets) array = &piece.offsets;
    if (part == vtk::CellPart::Materials)
      return idArrayPlace(piece, options_.materialArray, "material");
    if (part == vtk::CellPart::Borders) return idArrayPlace(piece, options_.borderArray, "border");
    if (part == vtk::CellPart::Groups) return idArrayPlace(piece, std::nullopt, "group");
    return *array ? (*array)->tagOffset : piece.tagOffset;
  }

  std::optional<std::size_t> idArrayOf(const PieceLayout& piece,
                                       const std::optional<std::string>& chosen,
                                       const char* standard) const {
    std::vector<std::string> names;
    // Names go in the order of cellData, so the index that comes back is valid there too. idArray
    // and idArrayPlace both look arrays up here, so an error points at the array that was really
    // decoded.
    for (const ArrayPlace& array : piece.cellData) names.push_back(array.name);
    return vtk::idArrayIndex(names, chosen, standard,
                             [&](const std::string& expected, const std::string& found) {
                               xml_.fail(piece.tagOffset, expected, found);
                             });
  }

  std::size_t idArrayPlace(const PieceLayout& piece, const std::optional<std::string>& chosen,
                           const char* standard) const {
    const std::optional<std::size_t> index = idArrayOf(piece, chosen, standard);
    return index ? piece.cellData[*index].tagOffset : piece.tagOffset;
  }

  std::vector<std::int64_t> idArray(const PieceLayout& piece,
                                    const std::optional<std::string>& chosen,
                                    const char* standard) {
    const std::optional<std::size_t> index = idArrayOf(piece, chosen, standard);
    if (!index) return {};
    const ArrayPlace& array = piece.cellData[*index];
    if (array.components != 1)
      xml_.fail(array.tagOffset, "one component in the id array \"" + array.name + "\"",
                std::to_string(array.components));
    return decode<std::int64_t>(array, piece.cells);
  }

  // The reference points into the piece, which pieces_ owns, and stays valid while the piece is
  // decoded.
  const ArrayPlace& required(const std::optional<ArrayPlace>& array, const PieceLayout& piece,
                             const char* what) const {
    if (!array) xml_.fail(piece.tagOffset, std::string(what) + " in the <Piece>", "none");
    return *array;
  }

  // Both the text and the binary forms can express NaN and infinity, so this is checked after
  // decoding. The index counts single coordinates from 0: value 7 is the y of point 2, as 7 = 2 *
  // 3 + 1.
  void requireFinite(const ArrayPlace& array, const std::vector<double>& values) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!std::isfinite(values[i]))
        xml_.fail(array.tagOffset,
                  "a finite coordinate (value " + std::to_string(i) + " of the points)",
                  vtk::valueText(values[i]));
    }
  }

  // `count` values of `array`, as doubles or 64-bit integers.
  template <typename Kept>
  std::vector<Kept> decode(const ArrayPlace& array, std::uint64_t count) {
    if (array.format == ArrayFormat::Ascii) return decodeAscii<Kept>(array, count);
    std::unique_ptr<ByteSource> bytes = byteSource(array);
    // Compression is a property of the whole file and concerns binary and appended arrays alike;
    // ASCII arrays have already returned above.
    const std::string raw = compressed_ ? inflated(*bytes, array) : plain(*bytes, array);
    const std::size_t size = vtk::sizeOf(array.type);
    // Divides instead of multiplying count by size, which could overflow for a count taken from
    // the file. Nine Float32 values need 36 bytes; 38 bytes also give 9 on division, and the
    // remainder of 2 is what refuses them.
    if (raw.size() / size != count || raw.size() % size != 0)
      xml_.fail(array.tagOffset,
                valuesText(count) + " in the array \"" + array.name + "\" (" +
                    std::to_string(size) + " bytes each)",
                std::to_string(raw.size()) + " bytes");
    // Made after the size check, so the room matches bytes that have really been read and not a
    // mere claim.
    std::vector<Kept> values(static_cast<std::size_t>(count));
    vtk::convertValues(
        raw.data(), array.type, swapBytes_, values.size(), values.data(),
        [&](std::size_t index, const std::string& found) { refuseValue(array, index, found); });
    return values;
  }

  [[noreturn]] void refuseValue(const ArrayPlace& array, std::size_t index,
                                const std::string& found) const {
    xml_.fail(array.tagOffset,
              "a whole number of 64 bits as value " + std::to_string(index) + " of the array \"" +
                  array.name + "\"",
              found);
  }

  std::unique_ptr<ByteSource> byteSource(const ArrayPlace& array) const {
    // Holds the array by reference, so the array must outlive the source. In decode it does: the
    // source is a local there and the array belongs to the caller.
    const auto fail = [this, &array](std::size_t offset, const std::string& found) {
      xml_.fail(offset, "base64 data of the array \"" + array.name + "\"", found);
    };
    if (array.format == ArrayFormat::Binary)
      return std::make_unique<Base64Bytes>(text_, array.contentBegin, array.contentEnd, fail);
    if (appendedBegin_ == 0)
      xml_.fail(array.tagOffset, "an <AppendedData> element for the appended array",
                "none in the file");
    // Compared with the length of the range, as adding a huge offset to appendedBegin_ could wrap
    // around. An offset equal to the length passes and leaves a source with nothing in it.
    if (array.appendedOffset > appendedEnd_ - appendedBegin_)
      xml_.fail(array.tagOffset,
                "an offset within the " + std::to_string(appendedEnd_ - appendedBegin_) +
                    " bytes of the appended data",
                std::to_string(array.appendedOffset));
    const std::size_t begin = appendedBegin_ + static_cast<std::size_t>(array.appendedOffset);
    if (appendedBase64_) return std::make_unique<Base64Bytes>(text_, begin, appendedEnd_, fail);
    return std::make_unique<RawBytes>(in_.fileName(), text_, begin);
  }

  // Reads one count in the width and byte order of the file and widens it to 64 bits. In a
  // big-endian file the bytes 00 00 00 10 (hexadecimal) load as 0x10000000 and become 16 after the
  // swap. Each call moves the source on, so the order of calls is the order of the words.
  std::uint64_t header(ByteSource& bytes) const {
    char word[8];
    bytes.read(word, headerBytes_);
    if (headerBytes_ == 4) {
      std::uint32_t value = 0;
      std::memcpy(&value, word, 4);
      return swapBytes_ ? BinaryCursor::swapped(value) : value;
    }
    std::uint64_t value = 0;
    std::memcpy(&value, word, 8);
    return swapBytes_ ? BinaryCursor::swapped(value) : value;
  }

  // An uncompressed array: its byte count, then its bytes.
  std::string plain(ByteSource& bytes, const ArrayPlace& array) const {
    const std::uint64_t size = header(bytes);
    // Keeps a damaged or absurd count from asking for memory that the file could never fill.
    if (size > bytes.bytesLeftAtMost())
      xml_.fail(array.tagOffset,
                "a byte count of the array \"" + array.name + "\" that the file holds",
                std::to_string(size));
    std::string raw(static_cast<std::size_t>(size), '\0');
    bytes.read(raw.data(), raw.size());
    return raw;
  }

  // A compressed array: the number of blocks, the size of a block, the size of the last block
  // (0 for a full one), the compressed size of each block, then the blocks.
  std::string inflated(ByteSource& bytes, const ArrayPlace& array) const {
    // These three reads must stay in this order. An array with 0 blocks gives no bytes, which
    // decode accepts for a count of 0.
    const std::uint64_t blocks = header(bytes);
    const std::uint64_t blockSize = header(bytes);
    const std::uint64_t lastSize = header(bytes);
    const auto refuse = [&](const std::string& expected, const std::string& found) {
      xml_.fail(array.tagOffset, expected + " in the array \"" + array.name + "\"", found);
    };
    // Each block has a size word of its own still to come, so the bytes left limit their number.
    // Dividing avoids the overflow that blocks * headerBytes_ could have.
    if (blocks > bytes.bytesLeftAtMost() / headerBytes_)
      refuse("a number of compressed blocks that the file holds", std::to_string(blocks));
    if (lastSize > blockSize)
      refuse("a last block no larger than the block size " + std::to_string(blockSize),
             std::to_string(lastSize));
    std::vector<std::uint64_t> sizes(static_cast<std::size_t>(blocks));
    std::uint64_t compressedTotal = 0;
    for (std::uint64_t& size : sizes) {
      size = header(bytes);
      if (size > bytes.bytesLeftAtMost() - compressedTotal)
        refuse("compressed blocks that the file holds", std::to_string(size) + " bytes");
      compressedTotal += size;
    }
    std::string raw;
    std::string block;
    for (std::size_t b = 0; b < sizes.size(); ++b) {
      // With 3 blocks of 32768 and a last size of 1000 the blocks give 32768, 32768 and 1000
      // bytes, 66536 in all. With a last size of 0 the third one is full as well.
      const std::uint64_t expected = b + 1 == sizes.size() && lastSize != 0 ? lastSize : blockSize;
      // The 64 gives very small blocks some slack. A claim of 32768 bytes is refused for 29
      // compressed bytes (1100 * 29 + 64 = 31964) and passes for 30 (33064).
      if (expected > kMostInflation * sizes[b] + 64)
        refuse("a block that zlib could have made of " + std::to_string(sizes[b]) + " bytes",
               "one of " + std::to_string(expected) + " bytes");
      block.resize(static_cast<std::size_t>(sizes[b]));
      bytes.read(block.data(), block.size());
      const std::size_t at = raw.size();
      // Grows before the address for zlib is taken, because resizing may move the string. Each
      // block is inflated straight into its place behind the earlier ones.
      raw.resize(at + static_cast<std::size_t>(expected));
      uLongf length = static_cast<uLongf>(expected);
      const int status = uncompress(reinterpret_cast<Bytef*>(raw.data() + at), &length,
                                    reinterpret_cast<const Bytef*>(block.data()),
                                    static_cast<uLong>(block.size()));
      // zlib also reports success when a block inflates to less than the room given, so the length
      // is checked too. A short block would otherwise leave zero bytes in the middle of the
      // values.
      if (status != Z_OK || length != expected)
        refuse("zlib data of " + std::to_string(expected) + " bytes in block " + std::to_string(b),
               status == Z_OK ? std::to_string(length) + " bytes" : "data zlib cannot inflate");
    }
    return raw;
  }

  // ASCII values: numbers separated by white space, as std::from_chars reads them.
  template <typename Kept>
  std::vector<Kept> decodeAscii(const ArrayPlace& array, std::uint64_t count) {
    const std::size_t room = array.contentEnd - array.contentBegin;
    // A value takes at least one character and a blank between it and the next, so "1 2 3" with
    // its 5 characters has room for 5 / 2 + 1 = 3. This bounds the reservation below; the loop
    // finds the cases where the text really holds fewer.
    if (count > room / 2 + 1)
      xml_.fail(array.tagOffset, valuesText(count) + " in the array \"" + array.name + "\"",
                "room for at most " + std::to_string(room / 2 + 1));
    std::vector<Kept> values;
    values.reserve(static_cast<std::size_t>(count));
    std::size_t at = array.contentBegin;
    const auto skipBlanks = [&] {
      while (at < array.contentEnd &&
             (text_[at] == ' ' || text_[at] == '\n' || text_[at] == '\r' || text_[at] == '\t'))
        ++at;
    };
    const char* const end = text_.data() + array.contentEnd;
    for (std::uint64_t i = 0; i < count; ++i) {
      skipBlanks();
      const char* const begin = text_.data() + at;
      const std::string expected = (vtk::isReal(array.type) ? "a number" : "an integer") +
                                   std::string(" as value ") + std::to_string(i) +
                                   " of the array \"" + array.name + "\"";
      std::optional<Kept> value;
      const char* stop = begin;
      if (vtk::isReal(array.type)) {
        double real = 0;
        const auto result = std::from_chars(begin, end, real);
        if (result.ec == std::errc()) value = vtk::keptValue<Kept>(real);
        stop = result.ptr;
      } else {
        // Integers of every width are read as 64-bit signed ones, so an unsigned value above
        // 9223372036854775807 is refused as out of range.
        long long integer = 0;
        const auto result = std::from_chars(begin, end, integer);
        if (result.ec == std::errc()) value = static_cast<Kept>(integer);
        stop = result.ptr;
      }
      // A number must end at a blank or at the end of the array. In an integer array "1.5" stops
      // at the point and is refused, where it would otherwise count as 1 and leave ".5" for the
      // next value.
      if (!value || stop == begin || (stop != end && !isBlankByte(*stop)))
        xml_.fail(at, expected, at < array.contentEnd ? xml_.shownAt(at) : "the end of the array");
      values.push_back(*value);
      at = static_cast<std::size_t>(stop - text_.data());
    }
    skipBlanks();
    // Values left over are an error just as missing ones are, so an array whose length disagrees
    // with the counts of its piece is not cut short silently.
    if (at != array.contentEnd)
      xml_.fail(at, valuesText(count) + " in the array \"" + array.name + "\"",
                "more: " + xml_.shownAt(at));
    return values;
  }

  static bool isBlankByte(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  MeshTokenizer& in_;
  XmlScanner xml_;
  // A view of the tokenizer's text, into which the offsets of the layout point. The tokenizer,
  // like the options held by reference, must outlive the reader.
  std::string_view text_;
  const ReadOptions& options_;
  bool swapBytes_ = false;
  std::size_t headerBytes_ = 4;
  bool compressed_ = false;
  bool gridSeen_ = false;
  bool appendedBase64_ = false;
  std::size_t appendedBegin_ = 0;
  // One past the last byte of the appended data. For raw data that is the end of the file, closing
  // tags included.
  std::size_t appendedEnd_ = 0;
  std::vector<PieceLayout> pieces_;
};

}  // namespace

Mesh readVtu(const std::string& path, const ReadOptions& options) {
  // Appended raw data holds any byte.
  MeshTokenizer tokenizer(path, MeshText::fromFile(path, MeshText::Content::kBinary));
  // The reader is a temporary that borrows the tokenizer and the options, both of which live until
  // the call ends, and the mesh is returned by value.
  return VtuReader(tokenizer, options).read();
}

}  // namespace meshprobe
