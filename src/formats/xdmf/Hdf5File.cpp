#include "formats/xdmf/Hdf5File.h"

#include <algorithm>
#include <utility>

#include "meshprobe/Exceptions.h"

namespace meshprobe::hdf5 {
namespace {

// Rows per block of a write or a read: a few megabytes of buffer for any table of a mesh.
constexpr std::size_t kBlockValues = std::size_t{1} << 21;
// Chunks of compressed datasets of about a megabyte, HDF5's advice for its chunk cache.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr unsigned kDeflateLevel = 4;

// HDF5 prints its error stack to standard error unless told not to; our own message says what
// went wrong instead. The printer is put back afterwards for other users of the library.
class QuietErrors {
 public:
  QuietErrors() {
    H5Eget_auto2(H5E_DEFAULT, &function_, &data_);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  }
  ~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, function_, data_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  H5E_auto2_t function_ = nullptr;
  void* data_ = nullptr;
};

// The innermost message of HDF5's error stack: the one that names the cause (a missing file, a
// full disk with its errno) rather than the call that failed.
std::string innermostReason() {
  std::string reason;
  H5Ewalk2(
      H5E_DEFAULT, H5E_WALK_DOWNWARD,
      [](unsigned, const H5E_error2_t* error, void* found) -> herr_t {
        if (error->desc != nullptr && *error->desc != '\0')
          *static_cast<std::string*>(found) = error->desc;
        return 0;
      },
      &reason);
  H5Eclear2(H5E_DEFAULT);
  return reason.empty() ? "HDF5 gave no reason" : reason;
}

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw Hdf5Error(path + ": " + what + ": " + innermostReason());
}

hid_t checked(hid_t id, const std::string& path, const std::string& what) {
  if (id < 0) fail(path, what);
  return id;
}

// Deflate shrinks data by about 1032:1 at most: a dataset that claims more values than that
// from the bytes the file holds for it (an unwritten one holds none) is refused before a reader
// makes room for its values.
constexpr double kMostCompression = 1100;

std::string bytesText(double bytes) {
  constexpr double kLargest = 1e19;  // about what an unsigned 64-bit count holds
  return bytes < kLargest ? std::to_string(static_cast<unsigned long long>(bytes))
                          : "more than 10^19";
}

std::size_t blockRows(std::size_t columns) {
  return std::max<std::size_t>(1, kBlockValues / std::max<std::size_t>(1, columns));
}

}  // namespace

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    reset();
    id_ = std::exchange(other.id_, -1);
    closer_ = other.closer_;
  }
  return *this;
}

void Handle::reset() noexcept {
  if (id_ >= 0 && closer_ != nullptr) {
    const QuietErrors quiet;
    closer_(id_);
  }
  id_ = -1;
}

void Handle::close(const std::string& what) {
  const QuietErrors quiet;
  const hid_t id = std::exchange(id_, -1);
  if (id >= 0 && closer_(id) < 0)
    throw MeshWriteError(what + ": cannot write: " + innermostReason());
}

File File::create(const std::string& path, const std::string& shownPath) {
  const QuietErrors quiet;
  const hid_t id = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  if (id < 0) throw MeshWriteError(shownPath + ": cannot write: " + innermostReason());
  return File(Handle(id, H5Fclose), shownPath);
}

File File::open(const std::string& path) {
  const QuietErrors quiet;
  // HDF5's own test tells a file that is no HDF5 file from one that cannot be opened.
  const htri_t isHdf5 = H5Fis_hdf5(path.c_str());
  if (isHdf5 < 0) {
    H5Eclear2(H5E_DEFAULT);
    throw FileNotFoundException();
  }
  if (isHdf5 == 0) throw MeshFormatError(path, 0, "an HDF5 file", "no HDF5 signature");
  const hid_t id = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (id < 0) fail(path, "cannot open");
  return File(Handle(id, H5Fclose), path);
}

void File::close() {
  file_.close(path_);
}

void File::writeDoubles(const std::string& name, std::size_t rows, std::size_t columns,
                        bool compress, const std::function<void(Rows, double*)>& fill) {
  write(name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, rows, columns, compress, sizeof(double),
        [&](Rows block, void* values) { fill(block, static_cast<double*>(values)); });
}

void File::writeIntegers(const std::string& name, std::size_t rows, std::size_t columns,
                         bool compress, const std::function<void(Rows, std::int32_t*)>& fill) {
  write(name, H5T_STD_I32LE, H5T_NATIVE_INT32, rows, columns, compress, sizeof(std::int32_t),
        [&](Rows block, void* values) { fill(block, static_cast<std::int32_t*>(values)); });
}

void File::write(const std::string& name, hid_t fileType, hid_t memoryType, std::size_t rows,
                 std::size_t columns, bool compress, std::size_t valueBytes,
                 const std::function<void(Rows, void*)>& fill) {
  const QuietErrors quiet;
  const std::string what = "cannot write dataset " + name;
  const int rank = columns == 0 ? 1 : 2;
  const std::size_t width = std::max<std::size_t>(1, columns);
  const hsize_t dims[2] = {rows, width};
  const Handle space(checked(H5Screate_simple(rank, dims, nullptr), path_, what), H5Sclose);
  const Handle links(checked(H5Pcreate(H5P_LINK_CREATE), path_, what), H5Pclose);
  checked(H5Pset_create_intermediate_group(links.get(), 1), path_, what);
  const Handle layout(checked(H5Pcreate(H5P_DATASET_CREATE), path_, what), H5Pclose);
  // An empty dataset has no chunk that fits it, and nothing to compress.
  if (compress && rows > 0) {
    const hsize_t chunk[2] = {std::clamp<hsize_t>(kChunkBytes / (width * valueBytes), 1, rows),
                              width};
    checked(H5Pset_chunk(layout.get(), rank, chunk), path_, what);
    checked(H5Pset_shuffle(layout.get()), path_, what);
    checked(H5Pset_deflate(layout.get(), kDeflateLevel), path_, what);
  }
  const Handle dataset(checked(H5Dcreate2(file_.get(), name.c_str(), fileType, space.get(),
                                          links.get(), layout.get(), H5P_DEFAULT),
                               path_, what),
                       H5Dclose);
  const std::size_t step = blockRows(width);
  std::vector<unsigned char> buffer(std::min(rows, step) * width * valueBytes);
  for (std::size_t first = 0; first < rows; first += step) {
    const Rows block{first, std::min(step, rows - first)};
    fill(block, buffer.data());
    const hsize_t start[2] = {block.first, 0};
    const hsize_t count[2] = {block.count, width};
    const Handle memory(checked(H5Screate_simple(rank, count, nullptr), path_, what), H5Sclose);
    checked(H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr), path_,
            what);
    if (H5Dwrite(dataset.get(), memoryType, memory.get(), space.get(), H5P_DEFAULT, buffer.data()) <
        0)
      throw MeshWriteError(path_ + ": cannot write: " + innermostReason());
  }
}

void File::requireStoredValues(hid_t dataset, const std::string& name,
                               const std::vector<hsize_t>& dims) const {
  const Handle type(checked(H5Dget_type(dataset), path_, "no dataset " + name), H5Tclose);
  double values = 1;
  for (const hsize_t size : dims) values *= static_cast<double>(size);
  const double claimed = values * static_cast<double>(H5Tget_size(type.get()));
  const double stored = static_cast<double>(H5Dget_storage_size(dataset));
  if (claimed > 0 && stored * kMostCompression < claimed)
    throw Hdf5Error(path_ + ": dataset " + name + " claims " + bytesText(claimed) +
                    " bytes of values, and the file holds " + bytesText(stored) + " of them");
}

std::vector<std::uint64_t> File::dimensions(const std::string& name) const {
  const QuietErrors quiet;
  const std::string what = "no dataset " + name;
  const Handle dataset(checked(H5Dopen2(file_.get(), name.c_str(), H5P_DEFAULT), path_, what),
                       H5Dclose);
  const Handle space(checked(H5Dget_space(dataset.get()), path_, what), H5Sclose);
  const int rank = H5Sget_simple_extent_ndims(space.get());
  if (rank < 0) fail(path_, what);
  std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
  if (H5Sget_simple_extent_dims(space.get(), dims.data(), nullptr) < 0) fail(path_, what);
  requireStoredValues(dataset.get(), name, dims);
  return std::vector<std::uint64_t>(dims.begin(), dims.end());
}

void File::readDoubles(const std::string& name, std::size_t columns,
                       const std::function<void(Rows, const double*)>& take) const {
  read(name, H5T_NATIVE_DOUBLE, H5T_FLOAT, columns, sizeof(double),
       [&](Rows block, const void* values) { take(block, static_cast<const double*>(values)); });
}

void File::readIntegers(const std::string& name, std::size_t columns,
                        const std::function<void(Rows, const std::int64_t*)>& take) const {
  read(name, H5T_NATIVE_INT64, H5T_INTEGER, columns, sizeof(std::int64_t),
       [&](Rows block, const void* values) {
         take(block, static_cast<const std::int64_t*>(values));
       });
}

void File::read(const std::string& name, hid_t memoryType, H5T_class_t typeClass,
                std::size_t columns, std::size_t valueBytes,
                const std::function<void(Rows, const void*)>& take) const {
  const QuietErrors quiet;
  const std::string what = "cannot read dataset " + name;
  const Handle dataset(checked(H5Dopen2(file_.get(), name.c_str(), H5P_DEFAULT), path_, what),
                       H5Dclose);
  // HDF5 would convert floating-point values to integers and back without a word.
  const Handle type(checked(H5Dget_type(dataset.get()), path_, what), H5Tclose);
  if (H5Tget_class(type.get()) != typeClass)
    throw Hdf5Error(path_ + ": dataset " + name + " holds " +
                    (typeClass == H5T_INTEGER ? "no integers" : "no floating-point numbers"));
  const Handle space(checked(H5Dget_space(dataset.get()), path_, what), H5Sclose);
  const int rank = H5Sget_simple_extent_ndims(space.get());
  hsize_t dims[2] = {0, 1};
  if (rank < 1 || rank > 2 || H5Sget_simple_extent_dims(space.get(), dims, nullptr) < 0)
    fail(path_, what);
  const std::size_t width = std::max<std::size_t>(1, columns);
  if (dims[1] != width)
    throw Hdf5Error(path_ + ": dataset " + name + " has " + std::to_string(dims[1]) +
                    " columns, expected " + std::to_string(width));
  const std::size_t rows = dims[0];
  const std::size_t step = blockRows(width);
  std::vector<unsigned char> buffer(std::min<std::size_t>(rows, step) * width * valueBytes);
  for (std::size_t first = 0; first < rows; first += step) {
    const Rows block{first, std::min(step, rows - first)};
    const hsize_t start[2] = {block.first, 0};
    const hsize_t count[2] = {block.count, width};
    const Handle memory(checked(H5Screate_simple(rank, count, nullptr), path_, what), H5Sclose);
    checked(H5Sselect_hyperslab(space.get(), H5S_SELECT_SET, start, nullptr, count, nullptr), path_,
            what);
    if (H5Dread(dataset.get(), memoryType, memory.get(), space.get(), H5P_DEFAULT, buffer.data()) <
        0)
      fail(path_, what);
    take(block, buffer.data());
  }
}

}  // namespace meshprobe::hdf5
