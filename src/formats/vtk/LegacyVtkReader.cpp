// Legacy VTK (`DATASET UNSTRUCTURED_GRID`, ASCII or BINARY, versions 1.0 to 5.1) into the compact
// mesh. The file is three text lines (version, title, encoding), then keyword sections: POINTS,
// CELLS (a count and the ids of each cell before 5.0, OFFSETS and CONNECTIVITY from 5.0 on),
// CELL_TYPES, and the attribute sections of CELL_DATA and POINT_DATA. Binary values are
// big-endian and start behind the line end of their keyword line.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatModules.h"
#include "formats/vtk/VtkCells.h"
#include "formats/vtk/VtkValues.h"
#include "input/BinaryCursor.h"
#include "input/MeshText.h"
#include "input/Tokenizer.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {
namespace {

using vtk::ValueType;

// The keywords, the data types and the header are compared through this, so "points" and "POINTS"
// match. The cast to unsigned char is needed because std::toupper is undefined for negative
// values, which a plain char gives for bytes from 0x80 on.
std::string upper(std::string_view word) {
  std::string text(word);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// VTK writes a blank in an array name as %20, and any other byte it escapes as %XX too.
std::string unescapedName(std::string_view word) {
  std::string name;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Both digits must lie inside the word, so a "%" or "%2" at its end stays as written. For
    // "a%20b" the test at i = 1 finds 3 < 5, a blank is added, and i moves past the digits to go
    // on at "b".
    if (word[i] == '%' && i + 2 < word.size() &&
        std::isxdigit(static_cast<unsigned char>(word[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(word[i + 2]))) {
      name += static_cast<char>(std::stoi(std::string(word.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      name += word[i];
    }
  }
  return name;
}

// Where a table came from, for a message about what it holds.
struct Section {
  // Byte position of the section's keyword, or of the array name for an id array. The default 0
  // means nothing while `seen` is false.
  std::size_t offset = 0;
  bool seen = false;
};

// Reads in one pass: each section method consumes its values completely, so that the next word is
// again a keyword. Checks that need two sections wait for assemble(), which allows the sections in
// any order. assemble() moves the tables out, so an object serves for one read().
class LegacyVtkReader {
 public:
  LegacyVtkReader(MeshTokenizer& in, const ReadOptions& options) : in_(in), options_(options) {}

  Mesh read() {
    readHeader();
    expectWord("DATASET");
    const std::string_view dataset = in_.readWord({"a dataset type"});
    if (upper(dataset) != "UNSTRUCTURED_GRID")
      in_.failAt(in_.lastTokenOffset(), "DATASET UNSTRUCTURED_GRID", quotedToken(dataset));
    while (!in_.atEnd()) readSection();
    return assemble();
  }

 private:
  // "# vtk DataFile Version X.Y", a title line, "ASCII" or "BINARY".
  void readHeader() {
    const std::string_view text = in_.text();
    const std::string_view first = line(0);
    constexpr std::string_view kStart = "# vtk DataFile Version ";
    // The length is tested first, so that the substr behind it compares the full prefix. The
    // comparison ignores case.
    if (first.size() < kStart.size() || upper(first.substr(0, kStart.size())) != upper(kStart))
      in_.failAt(0, "\"# vtk DataFile Version\"", quotedToken(first));
    const std::string_view version = first.substr(kStart.size());
    const std::size_t dot = version.find('.');
    // A single digit before the dot is required: "4.2" has its dot at 1 and gives 4, while "10.0"
    // has it at 2 and gives 0, which the next test refuses. A version without a dot also gives 0,
    // so `dot + 1` is never evaluated for a position that was not found.
    const int major = dot == 1 && version[0] >= '1' && version[0] <= '9' ? version[0] - '0' : 0;
    if (major < 1 || major > 5 || dot + 1 >= version.size() ||
        !std::isdigit(static_cast<unsigned char>(version[dot + 1])))
      in_.failAt(kStart.size(), "a legacy VTK version from 1.0 to 5.1", quotedToken(version));
    // The major version alone decides how readCells() takes the two counts of the CELLS line.
    offsetsAndConnectivity_ = major >= 5;
    const std::size_t title = first.size() + 1;
    const std::size_t encoding = title + line(title).size() + 1;
    if (encoding >= text.size()) in_.failAt(text.size(), "ASCII or BINARY", "end of file");
    in_.seek(encoding);
    const std::string_view word = in_.readWord({"ASCII or BINARY"});
    if (upper(word) != "ASCII" && upper(word) != "BINARY")
      in_.failAt(in_.lastTokenOffset(), "ASCII or BINARY", quotedToken(word));
    // Set before the first section is read, because values(), skipValues() and the lookup tables
    // choose their path by it.
    binary_ = upper(word) == "BINARY";
  }

  // The line from `offset` on, without its line end (and carriage return).
  std::string_view line(std::size_t offset) const {
    // substr throws for a start behind the end of the text, so the offset is capped and such a
    // line comes out empty.
    const std::string_view text = in_.text().substr(std::min(offset, in_.text().size()));
    // Without a line end, find gives npos and the minimum turns that into the rest of the text.
    std::string_view found = text.substr(0, std::min(text.find('\n'), text.size()));
    if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
    return found;
  }

  // Dispatches on one keyword. A method called here must leave the tokenizer right behind the
  // section's last value, or the next call would take a value for a keyword.
  void readSection() {
    const std::string_view word = in_.readWord({"a section such as POINTS or CELLS"});
    const std::size_t offset = in_.lastTokenOffset();
    const std::string keyword = upper(word);
    if (keyword == "POINTS") return readPoints(offset);
    if (keyword == "CELLS") return readCells(offset);
    if (keyword == "CELL_TYPES") return readCellTypes(offset);
    if (keyword == "CELL_DATA" || keyword == "POINT_DATA") {
      // These two keywords carry no values of their own. They set the state that the attribute
      // sections behind them use, until the next CELL_DATA or POINT_DATA.
      inCellData_ = keyword == "CELL_DATA";
      attributeCount_ = count({"number of values", -1, keyword.c_str()});
      if (inCellData_) {
        cellData_ = {offset, true};
        // Kept apart because a later POINT_DATA overwrites attributeCount_, while assemble() still
        // has to compare the cell count.
        cellDataCount_ = attributeCount_;
      }
      return;
    }
    if (keyword == "FIELD") return readField();
    if (keyword == "METADATA") return skipMetadata();
    if (keyword == "SCALARS") return readScalars();
    if (keyword == "LOOKUP_TABLE") return readLookupTable();
    if (keyword == "COLOR_SCALARS") return readColorScalars();
    // The argument is the number of values per tuple: 3 for a vector, 9 for a full tensor, 6 for a
    // symmetric one. With attributeCount_ it gives how much to skip.
    if (keyword == "VECTORS" || keyword == "NORMALS") return readAttribute(3);
    if (keyword == "TENSORS") return readAttribute(9);
    if (keyword == "TENSORS6") return readAttribute(6);
    if (keyword == "GLOBAL_IDS" || keyword == "PEDIGREE_IDS") return readAttribute(1);
    // Here the dimension stands between the name and the type, so readAttribute(), which expects
    // the type right behind the name, does not fit.
    if (keyword == "TEXTURE_COORDINATES") {
      in_.readWord({"array name", -1, "TEXTURE_COORDINATES"});
      const long long dimension = count({"dimension", -1, "TEXTURE_COORDINATES"});
      return skipValues(valueType(), times(attributeCount_, static_cast<std::uint64_t>(dimension)));
    }
    in_.failAt(offset,
               "a section of an unstructured grid (POINTS, CELLS, CELL_TYPES, CELL_DATA, ...)",
               quotedToken(word));
  }

  void readPoints(std::size_t offset) {
    const long long points = count({"number of points", -1, "POINTS"});
    // Point p becomes node p + 1 behind a placeholder node 0, so the limit of one below the 32-bit
    // maximum leaves room for the extra node. It also keeps `points * 3` far from overflowing.
    if (points > std::numeric_limits<std::int32_t>::max() - 1)
      in_.failAt(in_.lastTokenOffset(), "at most 2147483646 points", std::to_string(points));
    const ValueType type = valueType();
    points_ = values<double>(type, static_cast<std::uint64_t>(points) * 3, "points");
    for (std::size_t i = 0; i < points_.size(); ++i) {
      // Text and binary values both end up in points_, without their own positions, so the message
      // gives the index of the value and the offset of the POINTS keyword. Value 7, for example,
      // is the y of point 2.
      if (!std::isfinite(points_[i]))
        in_.failAt(offset, "finite coordinates (value " + std::to_string(i) + " of the points)",
                   vtk::valueText(points_[i]));
    }
    pointsSection_ = {offset, true};
  }

  void readCells(std::size_t offset) {
    cellsSection_ = {offset, true};
    // The first count has two meanings: the number of cells before 5.0, the number of offsets from
    // 5.0 on. Two cells of 4 and 3 points are "CELLS 2 9" in the old form and "CELLS 3 7" in the
    // new one.
    const long long first = count({"number of cells", -1, "CELLS"});
    const long long second = count({"size of the cell list", -1, "CELLS"});
    if (!offsetsAndConnectivity_) return readCellList(first, second);
    // From 5.0 on: the offsets (one more than the cells) and the connectivity, each typed.
    expectWord("OFFSETS");
    offsets_ = values<std::int64_t>(valueType(), static_cast<std::uint64_t>(first), "offsets");
    // A grid without cells may give a count of 0 and thus no offsets. The single 0 keeps the rule
    // that offsets_ is one longer than the number of cells.
    if (offsets_.empty()) offsets_.push_back(0);
    expectWord("CONNECTIVITY");
    connectivity_ =
        values<std::int64_t>(valueType(), static_cast<std::uint64_t>(second), "connectivity");
  }

  // Before 5.0: each cell its number of points, then their indices, all 32-bit integers.
  void readCellList(long long cells, long long size) {
    const std::vector<std::int64_t> list =
        values<std::int64_t>(ValueType::Int32, static_cast<std::uint64_t>(size), "cell list");
    // Brings the old form to the same offsets and connectivity as the new one, so that assemble()
    // need not tell them apart. The list 4 0 1 2 3 3 4 5 6 becomes offsets 0 4 7 and a
    // connectivity of the seven indices.
    offsets_.assign(1, 0);
    connectivity_.clear();
    std::size_t at = 0;
    for (long long cell = 0; cell < cells; ++cell) {
      // The -1 stands for a list that has ended before the last cell, and lets the next test
      // refuse both cases.
      const std::int64_t points = at < list.size() ? list[at] : -1;
      // The test for negative values comes first: it also catches `at` at the end of the list,
      // where `list.size() - at - 1` would wrap around. In the example above the second cell
      // starts at 5 and may have at most 9 - 5 - 1 = 3 points.
      if (points < 0 || static_cast<std::uint64_t>(points) > list.size() - at - 1)
        in_.failAt(
            cellsSection_.offset,
            "a number of points of cell " + std::to_string(cell) + " that the cell list holds",
            at < list.size() ? std::to_string(points) : "the end of the list");
      connectivity_.insert(connectivity_.end(), list.begin() + static_cast<std::ptrdiff_t>(at + 1),
                           list.begin() + static_cast<std::ptrdiff_t>(at + 1 + points));
      offsets_.push_back(static_cast<std::int64_t>(connectivity_.size()));
      // Steps over the count and the indices. The check above keeps `at` from passing list.size(),
      // so the subtraction in the message below cannot wrap.
      at += 1 + static_cast<std::size_t>(points);
    }
    // Values left over mean that the two counts of the CELLS line do not belong together, so the
    // cells read so far are not to be relied on.
    if (at != list.size())
      in_.failAt(cellsSection_.offset,
                 "a cell list of " + std::to_string(size) + " values for " + std::to_string(cells) +
                     " cells",
                 std::to_string(list.size() - at) + " values left over");
  }

  void readCellTypes(std::size_t offset) {
    typesSection_ = {offset, true};
    const long long cells = count({"number of cells", -1, "CELL_TYPES"});
    // The section names no data type: its values are read as 32-bit integers in every version.
    // Their number is compared with the cells in assemble(), since CELL_TYPES may stand before
    // CELLS.
    types_ =
        values<std::int64_t>(ValueType::Int32, static_cast<std::uint64_t>(cells), "cell types");
  }

  // FIELD NAME K, then K arrays: NAME COMPONENTS TUPLES TYPE and the values.
  void readField() {
    in_.readWord({"field name", -1, "FIELD"});
    const long long arrays = count({"number of arrays", -1, "FIELD"});
    for (long long i = 0; i < arrays; ++i) {
      // VTK 9 writes the METADATA of an array behind its values, before the next array.
      std::string_view word = in_.readWord({"array name", i + 1, "FIELD"});
      // The metadata of an array is found where the next name is expected, so it is skipped until
      // a real name comes. Metadata behind the last array is left to readSection().
      while (upper(word) == "METADATA") {
        skipMetadata();
        word = in_.readWord({"array name", i + 1, "FIELD"});
      }
      const std::string name = unescapedName(word);
      const std::size_t nameOffset = in_.lastTokenOffset();
      const long long components = count({"number of components", -1, "field array", i + 1});
      // A field array brings its own tuple count, and attributeCount_ is not used for it. For the
      // id arrays, meshOfCells() later compares the length with the number of cells.
      const long long tuples = count({"number of tuples", -1, "field array", i + 1});
      // A field of the dataset (before CELL_DATA or POINT_DATA) is no cell data.
      const bool cellArray = inCellData_ && cellData_.seen;
      readArray(name, nameOffset, valueType(), static_cast<std::uint64_t>(components),
                static_cast<std::uint64_t>(tuples), cellArray);
    }
  }

  // SCALARS NAME TYPE [COMPONENTS], LOOKUP_TABLE NAME, the values.
  void readScalars() {
    const std::string name = unescapedName(in_.readWord({"array name", -1, "SCALARS"}));
    const std::size_t nameOffset = in_.lastTokenOffset();
    const ValueType type = valueType();
    long long components = 1;
    // The component count is optional, so one word is read ahead. If it is not LOOKUP_TABLE, the
    // tokenizer goes back to this position and reads the same word as a number; "SCALARS summit
    // unsigned_char 1" takes that path, and without the 1 the count stays 1.
    const std::size_t before = in_.position();
    const std::string_view next = in_.readWord({"LOOKUP_TABLE", -1, "SCALARS"});
    if (upper(next) != "LOOKUP_TABLE") {
      in_.seek(before);
      components = count({"number of components", -1, "SCALARS"});
      expectWord("LOOKUP_TABLE");
    }
    in_.readWord({"lookup table name", -1, "SCALARS"});
    // SCALARS has no tuple count of its own; the one of the enclosing CELL_DATA or POINT_DATA
    // applies.
    readArray(name, nameOffset, type, static_cast<std::uint64_t>(components), attributeCount_,
              inCellData_);
  }

  // LOOKUP_TABLE NAME SIZE: four components per entry, reals in ASCII and bytes in binary.
  void readLookupTable() {
    in_.readWord({"lookup table name", -1, "LOOKUP_TABLE"});
    const long long entries = count({"number of entries", -1, "LOOKUP_TABLE"});
    skipValues(binary_ ? ValueType::UInt8 : ValueType::Float32,
               times(static_cast<std::uint64_t>(entries), 4));
  }

  // No data type is named in this section either; as with a lookup table it follows from the
  // encoding, floats in text and bytes in binary.
  void readColorScalars() {
    in_.readWord({"array name", -1, "COLOR_SCALARS"});
    const long long components = count({"number of components", -1, "COLOR_SCALARS"});
    skipValues(binary_ ? ValueType::UInt8 : ValueType::Float32,
               times(attributeCount_, static_cast<std::uint64_t>(components)));
  }

  // An attribute of `components` values per tuple: NAME TYPE, then the values.
  void readAttribute(std::uint64_t components) {
    in_.readWord({"array name"});
    skipValues(valueType(), times(attributeCount_, components));
  }

  // A cell data array is kept when it is the one that holds material or border ids.
  void readArray(const std::string& name, std::size_t nameOffset, ValueType type,
                 std::uint64_t components, std::uint64_t tuples, bool cellArray) {
    const std::uint64_t count = times(components, tuples);
    // Values that are not kept must still be passed over, or the next keyword would be looked for
    // in the middle of them.
    if (!cellArray) return skipValues(type, count);
    // Recorded for skipped arrays too, because assemble() looks up the names chosen in the options
    // here and lists the names in its message.
    cellArrayNames_.push_back(name);
    const std::string materialName = options_.materialArray.value_or("material");
    const std::string borderName = options_.borderArray.value_or("border");
    // The name "group" is fixed, while the other two can be replaced by the options.
    if (name != materialName && name != borderName && name != "group")
      return skipValues(type, count);
    if (components != 1)
      in_.failAt(nameOffset, "one component in the id array \"" + name + "\"",
                 std::to_string(components));
    const std::vector<std::int64_t> ids = values<std::int64_t>(type, count, name.c_str());
    // Three separate tests, not a chain: if both options name the same array, it fills both
    // tables. A second array of the same name replaces the first.
    if (name == materialName) materials_ = {ids, {nameOffset, true}};
    if (name == borderName) borders_ = {ids, {nameOffset, true}};
    if (name == "group") groups_ = {ids, {nameOffset, true}};
  }

  // The ids of one cell array, one per cell, with the place of its name for messages. An empty
  // `ids` means that there is no such array, and the cells then get 0.
  struct IdArray {
    std::vector<std::int64_t> ids;
    Section section;
  };

  // A number of values that a file could hold at all; the room for them is checked where they
  // are read.
  std::uint64_t times(std::uint64_t count, std::uint64_t each) const {
    // Dividing instead of multiplying keeps the test itself from overflowing. In a file of 1000
    // bytes with 3 values per tuple, 333 tuples pass and 334 are refused. A factor of 0 gives 0
    // values and skips the division.
    if (each != 0 && count > in_.text().size() / each)
      in_.failAt(in_.lastTokenOffset(), "a number of values that the file holds",
                 std::to_string(count) + " times " + std::to_string(each));
    return count * each;
  }

  void skipMetadata() {
    // METADATA ends at the first empty line.
    const std::string_view text = in_.text();
    // Starts at the end of the line that the tokenizer stands on, so the METADATA keyword line is
    // not itself examined.
    std::size_t at = text.find('\n', in_.position());
    while (at != std::string_view::npos) {
      const std::string_view next = line(at + 1);
      // A line of blanks and tabs counts as empty. So does the end of the text behind a final line
      // end, where line() gives an empty view.
      if (next.find_first_not_of(" \t") == std::string_view::npos) {
        in_.seek(at + 1 + next.size());
        return;
      }
      at = text.find('\n', at + 1);
    }
    // No empty line followed, so the rest of the file belongs to the metadata and read() finds the
    // end of the file.
    in_.seek(text.size());
  }

  ValueType valueType() {
    const std::string_view word = in_.readWord({"a data type such as float or int"});
    const std::optional<ValueType> type = vtk::legacyValueType(word);
    if (!type)
      in_.failAt(in_.lastTokenOffset(),
                 "a numeric data type (char, short, int, long, float, double, vtktypeint64, ...)",
                 quotedToken(word));
    return *type;
  }

  // Refuses negative numbers at the offset of the number. The casts to unsigned types in the
  // callers rely on this, as -1 would turn into a huge count.
  long long count(const Expected& expected) {
    const long long value = in_.readLongLong(expected);
    if (value < 0)
      in_.failAt(in_.lastTokenOffset(), expected.describe() + " of 0 or more",
                 std::to_string(value));
    return value;
  }

  // `word` must be given in capitals, because the word found is raised to capitals before the
  // comparison.
  void expectWord(const char* word) {
    const std::string_view found = in_.readWord({word});
    if (upper(found) != word) in_.failAt(in_.lastTokenOffset(), word, quotedToken(found));
  }

  // `count` values of `type`, as doubles or 64-bit integers.
  template <typename Kept>
  std::vector<Kept> values(ValueType type, std::uint64_t count, const char* what) {
    // Both paths leave the tokenizer behind the last value and give exactly `count` values; they
    // fail rather than return fewer.
    if (binary_) return binaryValues<Kept>(type, count, what);
    // The count is capped to what a long long holds, since recordsThatFit() takes one. The
    // comparison below uses the uncapped count, and it comes before reserve(), so that a wrong
    // count ends in a message and not in a huge allocation.
    const std::size_t room = in_.recordsThatFit(static_cast<long long>(std::min<std::uint64_t>(
                                                    count, std::numeric_limits<long long>::max())),
                                                1);
    if (count > room)
      in_.failAt(in_.lastTokenOffset(),
                 "a number of " + std::string(what) + " values that the file holds",
                 std::to_string(count));
    std::vector<Kept> kept;
    kept.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      const Expected expected{"value", static_cast<long long>(i), what};
      if (vtk::isReal(type)) {
        const double value = in_.readDouble(expected);
        // Ids may be stored as reals. Where keptValue() gives nothing for a value, the file is
        // refused at that token instead of the value being rounded.
        const std::optional<Kept> converted = vtk::keptValue<Kept>(value);
        if (!converted)
          in_.failAt(in_.lastTokenOffset(), expected.describe() + " that is a whole number",
                     vtk::valueText(value));
        kept.push_back(*converted);
      } else {
        kept.push_back(static_cast<Kept>(in_.readLongLong(expected)));
      }
    }
    return kept;
  }

  template <typename Kept>
  std::vector<Kept> binaryValues(ValueType type, std::uint64_t count, const char* what) {
    // A second cursor over the same text reads the bytes, starting where binaryDataStart() puts
    // the data. The tokenizer does not move with it.
    BinaryCursor cursor(in_.fileName(), in_.text(), binaryDataStart(in_), true);
    const std::size_t size = vtk::sizeOf(type);
    // Comes before the product `count * size` and the allocation are formed, as the count is taken
    // from the file.
    if (!cursor.holds(count, size))
      cursor.fail(
          cursor.position(),
          std::to_string(count) + " " + what + " values of " + std::to_string(size) + " bytes",
          "the end of the file first");
    const char* const bytes = cursor.take(static_cast<std::size_t>(count) * size, {what});
    std::vector<Kept> kept(static_cast<std::size_t>(count));
    // The callback gets the index of a value that cannot be kept and turns it into a file
    // position: value 5 of an 8-byte type lies 40 bytes behind the start of the block.
    vtk::convertValues(bytes, type, true, kept.size(), kept.data(),
                       [&](std::size_t index, const std::string& found) {
                         cursor.fail(cursor.lastOffset() + index * size,
                                     "a whole number of 64 bits as value " + std::to_string(index) +
                                         " of the " + what,
                                     found);
                       });
    // Moves the tokenizer past the block. Without this it would read the raw bytes as words.
    in_.seek(cursor.position());
    return kept;
  }

  // Binary blocks are jumped over by their size, so `type` matters only there. In text each value
  // is one word, which is read without being checked as a number.
  void skipValues(ValueType type, std::uint64_t count) {
    if (binary_) {
      BinaryCursor cursor(in_.fileName(), in_.text(), binaryDataStart(in_), true);
      if (!cursor.holds(count, vtk::sizeOf(type)))
        cursor.fail(cursor.position(), std::to_string(count) + " values of an attribute",
                    "the end of the file first");
      in_.seek(cursor.position() + static_cast<std::size_t>(count) * vtk::sizeOf(type));
      return;
    }
    for (std::uint64_t i = 0; i < count; ++i)
      in_.readWord({"value", static_cast<long long>(i), "attribute"});
  }

  // Runs once the file has been read to its end. Counts that depend on two sections are compared
  // here, where the message can point to the right section; meshOfCells() then checks the
  // contents.
  Mesh assemble() {
    // Cells need points, but a file with points and no CELLS section passes and gives zero cells.
    if (!pointsSection_.seen && cellsSection_.seen)
      in_.failAt(cellsSection_.offset, "a POINTS section", "none");
    const std::size_t cells = offsets_.empty() ? 0 : offsets_.size() - 1;
    if (cellsSection_.seen && types_.size() != cells)
      in_.failAt(typesSection_.seen ? typesSection_.offset : cellsSection_.offset,
                 "CELL_TYPES for the " + std::to_string(cells) + " cells",
                 typesSection_.seen ? std::to_string(types_.size()) : "none");
    if (cellData_.seen && cellDataCount_ != cells)
      in_.failAt(cellData_.offset, "CELL_DATA for the " + std::to_string(cells) + " cells",
                 "a count of " + std::to_string(cellDataCount_));
    const auto refuseArray = [&](const std::string& expected, const std::string& found) {
      in_.failAt(cellData_.seen ? cellData_.offset : 0, expected, found);
    };
    // The index is not used, as readArray() has already kept the ids. The call is there to refuse
    // a file that lacks an array named in the options; a missing standard name is accepted.
    vtk::idArrayIndex(cellArrayNames_, options_.materialArray, "material", refuseArray);
    vtk::idArrayIndex(cellArrayNames_, options_.borderArray, "border", refuseArray);
    vtk::CellTables tables;
    tables.points = std::move(points_);
    tables.connectivity = std::move(connectivity_);
    // Without a CELLS section there are no offsets, yet meshOfCells() requires a first offset of
    // 0.
    tables.offsets = offsets_.empty() ? std::vector<std::int64_t>{0} : std::move(offsets_);
    tables.types = std::move(types_);
    tables.materials = std::move(materials_.ids);
    tables.borders = std::move(borders_.ids);
    tables.groups = std::move(groups_.ids);
    return vtk::meshOfCells(
        tables, [&](vtk::CellPart part, const std::string& expected, const std::string& found) {
          in_.failAt(sectionOf(part).offset, expected, found);
        });
  }

  // Maps the part that meshOfCells() refuses to a place in the file. Missing CELL_TYPES have no
  // place of their own, so the CELLS keyword stands in for them.
  const Section& sectionOf(vtk::CellPart part) const {
    switch (part) {
      case vtk::CellPart::Connectivity:
      case vtk::CellPart::Offsets:
        return cellsSection_;
      case vtk::CellPart::Types:
        return typesSection_.seen ? typesSection_ : cellsSection_;
      case vtk::CellPart::Materials:
        return materials_.section;
      case vtk::CellPart::Borders:
        return borders_.section;
      case vtk::CellPart::Groups:
        return groups_.section;
    }
    return cellsSection_;
  }

  // Both references must outlive the reader, which copies neither the tokenizer nor the options.
  MeshTokenizer& in_;
  const ReadOptions& options_;
  bool binary_ = false;
  bool offsetsAndConnectivity_ = false;
  // False until a CELL_DATA line comes, so fields of the dataset itself are not taken for cell
  // data, and false again from POINT_DATA on.
  bool inCellData_ = false;
  // Tuples of the latest CELL_DATA or POINT_DATA, for the attribute sections that state none.
  std::uint64_t attributeCount_ = 0;
  std::uint64_t cellDataCount_ = 0;
  Section pointsSection_;
  Section cellsSection_;
  Section typesSection_;
  Section cellData_;
  std::vector<double> points_;
  std::vector<std::int64_t> connectivity_;
  // One longer than the number of cells: cell c has the entries of connectivity_ from offsets_[c]
  // up to, but not including, offsets_[c + 1].
  std::vector<std::int64_t> offsets_;
  std::vector<std::int64_t> types_;
  std::vector<std::string> cellArrayNames_;
  IdArray materials_;
  IdArray borders_;
  IdArray groups_;
};

}  // namespace

// The tokenizer stays alive until read() has returned the mesh, as the reader holds just a
// reference to it.
Mesh readVtk(const std::string& path, const ReadOptions& options) {
  // BINARY files hold any byte; their counts are checked against what can still follow.
  MeshTokenizer tokenizer(path, MeshText::fromFile(path, MeshText::Content::kBinary));
  return LegacyVtkReader(tokenizer, options).read();
}

}  // namespace meshprobe
