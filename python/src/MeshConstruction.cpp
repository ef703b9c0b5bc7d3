// Mesh(points, elements, materials, boundary, borders): a mesh from arrays, every value checked
// before it is stored, so that no array a caller can make leaves an unsound mesh behind.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Bindings.h"

namespace py = pybind11;

namespace meshprobe::python {

namespace {

// Builds a Mesh from Python arrays and stores nothing in a handle until all of it has passed. Each
// argument goes through the same stages: it becomes a NumPy array of numbers, its shape is
// checked, and its values are converted to the library's types with a range check. The points come
// first, because their row count is the bound for every node id; each record table comes before
// its labels, because the number of records fixes how many labels there must be. A failed check
// throws, and the half-built mesh is dropped.
const char* const kInitDoc = R"(Builds a mesh from arrays; every value is copied and checked.

points: (nodes + 1, 3) numbers, row k the node of id k; row 0 is the placeholder node and must be
  (0, 0, 0) (so that `Mesh(m.points, m.elements, ...)` rebuilds `m`; meshio's points are
  `points[1:]`).
elements: (elements, ids per element) integers, each a node id from 0 to nodes.
materials: (elements,) integers, one material id per element.
boundary, borders: the same for the boundary elements and their border ids; none when omitted.
element_offsets, boundary_offsets: for records of different lengths, (records + 1,) offsets
  from 0 to the number of ids; `elements` (`boundary`) then holds the ids of all records one
  after the other, as `element_offsets` and `element_ids` give them.
physical_names: (dimension, tag, name) tuples, as `physical_names` gives them.
skipped_cells: {kind: count}, as `skipped_cells` gives it.

Raises TypeError for something that is not an array of numbers (None, strings, ...), ValueError
for a wrong shape, a value outside int32, or a node id that is not a row of points.)";

// Both limits are int64, so they compare with the widened values without any conversion.
constexpr std::int64_t kIdMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIdMax = std::numeric_limits<std::int32_t>::max();

// Accepts whatever numpy.asarray takes, so nested lists work too. Only signed, unsigned and
// floating kinds pass; bool, complex, string and object arrays are refused unless they are empty.
// None has its own message, as asarray would turn it into an object array.
py::array asNumbers(const py::object& values, const std::string& name) {
  if (values.is_none()) throw py::type_error(name + ": expected an array, found None");
  py::array array = py::module_::import("numpy").attr("asarray")(values);
  const char kind = array.dtype().kind();
  const bool numeric = kind == 'i' || kind == 'u' || kind == 'f';
  // An empty list becomes a float array; emptiness carries no type to refuse.
  if (!numeric && array.size() != 0) {
    throw py::type_error(name + ": expected numbers, found an array of dtype " +
                         py::str(array.dtype()).cast<std::string>());
  }
  return array;
}

// The values of an array that asNumbers() took, as C-ordered T. Any such array converts, so an
// empty handle means that the copy found no memory: ensure() drops the MemoryError it had.
template <typename T>
py::array_t<T, py::array::c_style | py::array::forcecast> valuesAs(const py::array& array) {
  // Callers read data() as one flat run, so the order matters: a transposed or sliced array is
  // copied into row order here, and a (rows, 3) array always reads x, y, z, x, y, z.
  auto values = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(array);
  if (!values) throw std::bad_alloc();
  return values;
}

void requireShape(const py::array& array, const std::string& name, py::ssize_t dimensions,
                  std::optional<py::ssize_t> rows, std::optional<py::ssize_t> columns,
                  const std::string& expected) {
  // The number of dimensions is tested first, so that shape(1) is never asked of a 1-D array.
  bool fits = array.ndim() == dimensions;
  if (fits && rows) fits = array.shape(0) == *rows;
  if (fits && columns) fits = array.shape(1) == *columns;
  if (!fits) {
    // Spells the shape as Python does, with the trailing comma for one axis: (5,) against (5, 4).
    std::string found = "(";
    for (py::ssize_t axis = 0; axis < array.ndim(); ++axis)
      found += (axis ? ", " : "") + std::to_string(array.shape(axis));
    throw py::value_error(name + ": expected shape " + expected + ", found " + found +
                          (array.ndim() == 1 ? ",)" : ")"));
  }
}

// The values of an integer array as int32, refusing fractions and values outside int32.
std::vector<std::int32_t> idsOf(const py::array& array, const std::string& name) {
  // Has to come before the two checks below: an empty list is a float64 array, which the next one
  // would refuse, and numpy.max raises on an empty array.
  if (array.size() == 0) return {};
  // Refuses by dtype, so whole numbers stored as floats, such as 3.0, are refused as well.
  if (array.dtype().kind() == 'f')
    throw py::type_error(name + ": expected integers, found dtype " +
                         py::str(array.dtype()).cast<std::string>());
  // Unsigned values above int64's range would wrap into negative ones on the way; they are out
  // of range either way.
  if (array.dtype().kind() == 'u') {
    const auto largest = py::module_::import("numpy").attr("max")(array).cast<std::uint64_t>();
    if (largest > static_cast<std::uint64_t>(kIdMax))
      throw py::value_error(name + ": " + std::to_string(largest) + " does not fit int32");
  }
  // Goes through int64 and not straight to int32, because a forced cast wraps: 4294967297 would
  // become 1 and pass as a valid node id.
  const auto wide = valuesAs<std::int64_t>(array);
  std::vector<std::int32_t> ids(static_cast<std::size_t>(wide.size()));
  const std::int64_t* values = wide.data();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (values[i] < kIdMin || values[i] > kIdMax)
      throw py::value_error(name + ": " + std::to_string(values[i]) + " does not fit int32");
    ids[i] = static_cast<std::int32_t>(values[i]);
  }
  return ids;
}

std::vector<double> coordinatesOf(const py::object& points) {
  const py::array array = asNumbers(points, "points");
  requireShape(array, "points", 2, std::nullopt, 3, "(nodes + 1, 3)");
  // Without this check the test of row 0 below would read coordinates that do not exist.
  if (array.shape(0) == 0)
    throw py::value_error("points: expected at least row 0, the placeholder node (0, 0, 0)");
  const auto doubles = valuesAs<double>(array);
  std::vector<double> coordinates(doubles.data(), doubles.data() + doubles.size());
  // As a file's reader refuses them: no mesh file can spell an infinite or undefined coordinate.
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    // Three values make a row, so position 7 is reported as row 2.
    if (!std::isfinite(coordinates[i]))
      throw py::value_error("points: row " + std::to_string(i / 3) + " holds " +
                            (std::isnan(coordinates[i]) ? "nan"
                             : coordinates[i] > 0       ? "inf"
                                                        : "-inf") +
                            ", not a finite number");
  }
  // Compared by value, so -0.0 is accepted as zero.
  if (coordinates[0] != 0.0 || coordinates[1] != 0.0 || coordinates[2] != 0.0) {
    throw py::value_error(
        "points: row 0 is the placeholder node and must be (0, 0, 0); the nodes of a file "
        "start at row 1 (node id 1)");
  }
  return coordinates;
}

// Every id must be a row of the node table; `recordOf` tells which record holds position i.
template <typename RecordOf>
void requireNodeIds(const IdTable& table, const std::string& name, std::size_t nodeRows,
                    RecordOf recordOf) {
  const std::vector<std::int32_t>& ids = table.ids();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The sign is tested before the cast, which would turn a negative id into a huge unsigned
    // number. Id 0, the placeholder, is accepted; with 5 rows the valid ids are 0 to 4.
    if (ids[i] < 0 || static_cast<std::size_t>(ids[i]) >= nodeRows) {
      throw py::value_error(name + ": record " + std::to_string(recordOf(i)) + " names node id " +
                            std::to_string(ids[i]) + ", which is not a row of points (0 to " +
                            std::to_string(nodeRows - 1) + ")");
    }
  }
}

IdTable uniformRecordsOf(const py::object& records, const std::string& name, std::size_t nodeRows,
                         std::int32_t defaultWidth) {
  // Omitted records give a table without rows that still has a width, 4 for elements and 3 for the
  // boundary. The same holds for an empty list, which NumPy makes 1-D and which would fail the
  // shape check below.
  if (records.is_none()) return IdTable(defaultWidth);
  const py::array array = asNumbers(records, name);
  if (array.ndim() == 1 && array.size() == 0) return IdTable(defaultWidth);
  requireShape(array, name, 2, std::nullopt, std::nullopt, "(records, ids per record)");
  // The width is stored as int32, so it is checked before the cast in the next line.
  if (array.shape(1) > kIdMax) throw py::value_error(name + ": too many ids per record");
  IdTable table(static_cast<std::int32_t>(array.shape(1)));
  table.mutableIds() = idsOf(array, name);
  const auto width = static_cast<std::size_t>(array.shape(1));
  // Position 9 in records of width 4 lies in record 2. A width of 0 never reaches the division,
  // since such a table has no ids to check.
  requireNodeIds(table, name, nodeRows, [width](std::size_t i) { return i / width; });
  // The count is taken from the array's shape, because the ids cannot always tell it: shape (5, 0)
  // means five records without a single id.
  table.setRecords(static_cast<std::size_t>(array.shape(0)));
  return table;
}

// Records of any lengths: the ids one after the other, and offsets from 0 to their number.
IdTable raggedRecordsOf(const py::object& records, const py::object& offsets,
                        const std::string& name, const std::string& offsetsName,
                        std::size_t nodeRows) {
  const py::array offsetArray = asNumbers(offsets, offsetsName);
  requireShape(offsetArray, offsetsName, 1, std::nullopt, std::nullopt, "(records + 1,)");
  if (offsetArray.dtype().kind() == 'f' && offsetArray.size() != 0)
    throw py::type_error(offsetsName + ": expected integers");
  // Offsets stay int64 and do not pass through idsOf, since they count ids and may exceed the
  // int32 range that limits a single id.
  const auto wide = valuesAs<std::int64_t>(offsetArray);
  std::vector<std::int64_t> starts(wide.data(), wide.data() + wide.size());
  const py::array idArray = asNumbers(records, name);
  requireShape(idArray, name, 1, std::nullopt, std::nullopt,
               "(ids,), all records' ids one after the other (with " + offsetsName + ")");
  IdTable table;
  // assignRagged refuses offsets that do not run from 0 to the number of ids, or decrease.
  table.assignRagged(std::move(starts), idsOf(idArray, name));
  // Read back from the table, because starts was moved into it above.
  const std::vector<std::int64_t>& checked = table.offsets();
  requireNodeIds(table, name, nodeRows, [&checked](std::size_t i) {
    // Finds the first offset greater than i; the record before it holds position i. With offsets
    // 0, 4, 10, position 4 stops at the 10 (index 2) and gives record 1. Empty records are stepped
    // over: with 0, 4, 4, 10, position 4 gives record 2, not the empty record 1.
    const auto after =
        std::upper_bound(checked.begin(), checked.end(), static_cast<std::int64_t>(i));
    return static_cast<std::size_t>(after - checked.begin()) - 1;
  });
  return table;
}

IdTable recordsOf(const py::object& records, const py::object& offsets, const std::string& name,
                  const std::string& offsetsName, std::size_t nodeRows, std::int32_t defaultWidth) {
  // The offsets alone choose the layout: without them the records must be 2-D, with them a flat
  // 1-D list of ids.
  if (offsets.is_none()) return uniformRecordsOf(records, name, nodeRows, defaultWidth);
  return raggedRecordsOf(records, offsets, name, offsetsName, nodeRows);
}

// Labels are material or border ids. They may be left out only when there are no records, so a
// mesh given a non-empty boundary needs borders too. Any int32 is accepted, negative ones
// included, as a label does not index a table.
std::vector<std::int32_t> labelsOf(const py::object& labels, const std::string& name,
                                   std::size_t records, const std::string& recordsName) {
  if (labels.is_none()) {
    if (records == 0) return {};
    throw py::type_error(name + ": expected one id per row of " + recordsName + ", found None");
  }
  const py::array array = asNumbers(labels, name);
  requireShape(array, name, 1, static_cast<py::ssize_t>(records), std::nullopt,
               "(" + std::to_string(records) + ",), one per row of " + recordsName);
  return idsOf(array, name);
}

MeshHandle meshFromArrays(const py::object& points, const py::object& elements,
                          const py::object& materials, const py::object& boundary,
                          const py::object& borders, const py::object& elementOffsets,
                          const py::object& boundaryOffsets,
                          const std::vector<std::tuple<int, int, std::string>>& physicalNames,
                          const std::map<std::string, std::int64_t>& skippedCells) {
  Mesh mesh;
  mesh.coordinates = coordinatesOf(points);
  const std::size_t nodeRows = mesh.coordinates.size() / 3;
  // Checked here because recordsOf takes None for an empty table, which is right for the optional
  // boundary but not for elements.
  if (elements.is_none()) throw py::type_error("elements: expected an array, found None");
  mesh.elements = recordsOf(elements, elementOffsets, "elements", "element_offsets", nodeRows, 4);
  mesh.materials = labelsOf(materials, "materials", mesh.elements.size(), "elements");
  mesh.boundary = recordsOf(boundary, boundaryOffsets, "boundary", "boundary_offsets", nodeRows, 3);
  mesh.borders = labelsOf(borders, "borders", mesh.boundary.size(), "boundary");
  for (const auto& [dimension, tag, name] : physicalNames)
    mesh.physicalNames.push_back({dimension, tag, name});
  mesh.skippedCells = skippedCells;
  // One flag per row of points, all cleared, before markSummits sets those of the boundary's
  // nodes. By now every boundary id is known to be a valid row, so it can index the flags.
  mesh.summits.assign(nodeRows, 0);
  markSummits(mesh);
  // Unlike readMeshFile, this passes no file or format, as the mesh was not read from anywhere.
  return MeshHandle(std::move(mesh));
}

}  // namespace

void bindMeshConstruction(MeshClass& mesh) {
  // pybind11 converts the arguments before meshFromArrays is called, so a physical_names entry
  // that is not an (int, int, str) triple fails with a TypeError there. The defaults become Python
  // objects when this line runs, which needs the converters of pybind11/stl.h.
  mesh.def(py::init(&meshFromArrays), py::arg("points"), py::arg("elements"), py::arg("materials"),
           py::arg("boundary") = py::none(), py::arg("borders") = py::none(), py::kw_only(),
           py::arg("element_offsets") = py::none(), py::arg("boundary_offsets") = py::none(),
           py::arg("physical_names") = std::vector<std::tuple<int, int, std::string>>(),
           py::arg("skipped_cells") = std::map<std::string, std::int64_t>(), kInitDoc);
}

}  // namespace meshprobe::python
