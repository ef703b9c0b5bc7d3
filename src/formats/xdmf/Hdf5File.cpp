#include "formats/xdmf/Hdf5File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "formats/xdmf/Hdf5WriteDriver.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/Threads.h"
#include "parallel/Parallel.h"

namespace meshprobe::hdf5 {
namespace {

// Rows per block of a read: a few megabytes of buffer for any table of a mesh.
constexpr std::size_t kBlockValues = std::size_t{1} << 21;
// A table that the file holds as it stands is written in blocks of this many bytes, the disk
// started on each (see startWriteback); one that is filled first, in blocks of kFillBytes, each
// filled by a thread of its own.
constexpr std::size_t kWriteBytes = std::size_t{8} << 20;
constexpr std::size_t kFillBytes = std::size_t{1} << 20;
// Chunks of compressed datasets of about a megabyte, HDF5's advice for its chunk cache.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr int kDeflateLevel = 4;
// Blocks filled, or chunks filtered, at a time: two for every thread, so that none waits long for
// the slowest, and at most this many, which bounds the buffers at any thread count.
constexpr std::size_t kMostBlocksAtOnce = 32;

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

std::size_t blocksAtOnce() {
  return std::clamp<std::size_t>(2 * static_cast<std::size_t>(threadCount()), 1, kMostBlocksAtOnce);
}

// HDF5 stamps every object with the time it was made unless told not to: without the stamps, the
// same mesh makes the same file.
Handle untimedProperties(hid_t propertyClass, const std::string& path, const std::string& what) {
  Handle properties(checked(H5Pcreate(propertyClass), path, what), H5Pclose);
  checked(H5Pset_obj_track_times(properties.get(), false), path, what);
  return properties;
}

// HDF5's shuffle filter: the first byte of every value, then the second of every value, and so
// on, which puts the bytes that vary alike side by side for deflate.
inline void shuffleValues(const unsigned char* in, std::size_t values, std::size_t valueBytes,
                          unsigned char* out) {
  for (std::size_t byte = 0; byte < valueBytes; ++byte) {
    unsigned char* to = out + byte * values;
    for (std::size_t v = 0; v < values; ++v) to[v] = in[v * valueBytes + byte];
  }
}

// The widths of the writer's values spelt out, so that each loop is compiled for its stride.
void shuffle(const unsigned char* in, std::size_t bytes, std::size_t valueBytes,
             unsigned char* out) {
  switch (valueBytes) {
    case 4:
      return shuffleValues(in, bytes / 4, 4, out);
    case 8:
      return shuffleValues(in, bytes / 8, 8, out);
    default:
      return shuffleValues(in, bytes / valueBytes, valueBytes, out);
  }
}

// Puts `rows` of `rowBytes` bytes each into `out`: copied from the table that holds them, or
// filled.
void copyRowsOf(Rows rows, std::size_t rowBytes, const void* stored,
                const std::function<void(Rows, void*)>& fill, unsigned char* out) {
  if (stored == nullptr) return fill(rows, out);
  std::memcpy(out, static_cast<const unsigned char*>(stored) + rows.first * rowBytes,
              rows.count * rowBytes);
}

}  // namespace

// A dataset that the writer writes: its types in the file and in memory, its rows and their width.
struct File::Shape {
  std::string name;
  hid_t fileType;
  hid_t memoryType;
  std::size_t valueBytes;
  std::size_t rows;
  std::size_t columns;  // 0 for a one-dimensional dataset

  int rank() const { return columns == 0 ? 1 : 2; }
  std::size_t width() const { return std::max<std::size_t>(1, columns); }
  std::size_t rowBytes() const { return width() * valueBytes; }
};

namespace {

// One chunk of a dataset as HDF5's shuffle and deflate filters store it: its rows, the part of an
// edge chunk beyond the dataset zero (HDF5's default fill value, which it gives that part), the
// bytes shuffled, then deflated by zlib's compress2 at the dataset's level, as HDF5's filter calls
// it. Its buffers are kept from one chunk to the next.
class FilteredChunk {
 public:
  void make(const File::Shape& shape, std::size_t chunkRows, std::size_t chunk, const void* stored,
            const std::function<void(Rows, void*)>& fill, const std::string& path) {
    const std::size_t bytes = chunkRows * shape.rowBytes();
    const Rows rows{chunk * chunkRows, std::min(chunkRows, shape.rows - chunk * chunkRows)};
    values_.resize(bytes);
    copyRowsOf(rows, shape.rowBytes(), stored, fill, values_.data());
    std::fill(values_.begin() + static_cast<std::ptrdiff_t>(rows.count * shape.rowBytes()),
              values_.end(), 0);
    shuffled_.resize(bytes);
    shuffle(values_.data(), bytes, shape.valueBytes, shuffled_.data());
    uLongf size = compressBound(static_cast<uLong>(bytes));
    packed_.resize(size);
    if (compress2(packed_.data(), &size, shuffled_.data(), static_cast<uLong>(bytes),
                  kDeflateLevel) != Z_OK)
      throw Hdf5Error(path + ": zlib could not compress dataset " + shape.name);
    size_ = size;
  }

  const unsigned char* bytes() const { return packed_.data(); }
  std::size_t size() const { return size_; }

 private:
  std::vector<unsigned char> values_;
  std::vector<unsigned char> shuffled_;
  std::vector<unsigned char> packed_;
  std::size_t size_ = 0;
};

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

File File::create(const std::string& path, const std::string& shownPath, bool synced) {
  const QuietErrors quiet;
  const std::string what = "cannot write";
  // The root group is made with the file, by the file's creation properties.
  const Handle properties = untimedProperties(H5P_FILE_CREATE, shownPath, what);
  auto writeError = std::make_unique<int>(0);
  const Handle access(checked(H5Pcreate(H5P_FILE_ACCESS), shownPath, what), H5Pclose);
  const WriteDriverConfig config{writeError.get()};
  checked(H5Pset_driver(access.get(), writeDriver(), &config), shownPath, what);
  const hid_t id = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, properties.get(), access.get());
  if (id < 0) throw MeshWriteError(shownPath + ": cannot write: " + innermostReason());
  return File(Handle(id, H5Fclose), shownPath, std::move(writeError), synced);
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
  writeDeferred();
  file_.close(path_);
  requireWritten();
}

void File::requireWritten() const {
  if (writeError_ != nullptr && *writeError_ != 0)
    throw MeshWriteError(path_ + ": cannot write: " + std::system_category().message(*writeError_));
}

void File::writeDoubles(const std::string& name, std::size_t rows, std::size_t columns,
                        bool compress, const Values<double>& values) {
  write({name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, sizeof(double), rows, columns}, compress,
        values.stored,
        [fill = values.fill](Rows block, void* out) { fill(block, static_cast<double*>(out)); });
}

void File::writeIntegers(const std::string& name, std::size_t rows, std::size_t columns,
                         bool compress, const Values<std::int32_t>& values) {
  write({name, H5T_STD_I32LE, H5T_NATIVE_INT32, sizeof(std::int32_t), rows, columns}, compress,
        values.stored, [fill = values.fill](Rows block, void* out) {
          fill(block, static_cast<std::int32_t*>(out));
        });
}

void File::write(const Shape& shape, bool compress, const void* stored, const Fill& fill) {
  const QuietErrors quiet;
  const std::string what = "cannot write dataset " + shape.name;
  const hsize_t dims[2] = {shape.rows, shape.width()};
  const Handle space(checked(H5Screate_simple(shape.rank(), dims, nullptr), path_, what), H5Sclose);
  createGroupsOf(shape.name);
  const Handle layout = untimedProperties(H5P_DATASET_CREATE, path_, what);
  // An empty dataset has no chunk that fits it, and nothing to compress.
  const bool chunked = compress && shape.rows > 0;
  const hsize_t chunk[2] = {
      std::clamp<hsize_t>(kChunkBytes / shape.rowBytes(), 1, std::max<hsize_t>(1, shape.rows)),
      shape.width()};
  if (chunked) {
    checked(H5Pset_chunk(layout.get(), shape.rank(), chunk), path_, what);
    checked(H5Pset_shuffle(layout.get()), path_, what);
    checked(H5Pset_deflate(layout.get(), kDeflateLevel), path_, what);
  } else {
    // The space of a contiguous dataset is given its place in the file now, and never filled by
    // HDF5: its values may be written there directly (see writeDeferred).
    checked(H5Pset_alloc_time(layout.get(), H5D_ALLOC_TIME_EARLY), path_, what);
    checked(H5Pset_fill_time(layout.get(), H5D_FILL_TIME_NEVER), path_, what);
  }
  const Handle dataset(checked(H5Dcreate2(file_.get(), shape.name.c_str(), shape.fileType,
                                          space.get(), H5P_DEFAULT, layout.get(), H5P_DEFAULT),
                               path_, what),
                       H5Dclose);
  if (chunked) return writeChunks(dataset.get(), shape, chunk[0], stored, fill);
  if (defer(dataset.get(), shape, stored, fill)) return;
  writeContiguous(shape.rows, shape.rowBytes(), stored, fill, [&](Rows rows, const void* values) {
    writeRows(dataset.get(), space.get(), shape, rows, values);
  });
}

// Beyond one thread, a contiguous dataset is written at close(), with all the others at once; one
// thread writes it now, through H5Dwrite, which copies into the file's pages without clearing
// them first.
bool File::defer(hid_t dataset, const Shape& shape, const void* stored, const Fill& fill) {
  if (shape.rows == 0 || threadCount() == 1) return false;
  const haddr_t offset = H5Dget_offset(dataset);
  if (offset == HADDR_UNDEF) {
    H5Eclear2(H5E_DEFAULT);
    return false;
  }
  deferred_.push_back({offset, shape.rows, shape.rowBytes(), stored, fill});
  return true;
}

// The groups on the way to a dataset, made here rather than by HDF5's intermediate groups, which
// would carry the time they were made.
void File::createGroupsOf(const std::string& name) {
  const std::string what = "cannot write dataset " + name;
  const Handle properties = untimedProperties(H5P_GROUP_CREATE, path_, what);
  for (std::size_t slash = name.find('/', 1); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    const std::string group = name.substr(0, slash);
    if (checked(H5Lexists(file_.get(), group.c_str(), H5P_DEFAULT), path_, what) > 0) continue;
    const Handle made(
        checked(H5Gcreate2(file_.get(), group.c_str(), H5P_DEFAULT, properties.get(), H5P_DEFAULT),
                path_, what),
        H5Gclose);
  }
}

// Rows of a dataset handed to `put` (H5Dwrite, or a write at the dataset's place in the file) in
// blocks: a table that the file holds as it stands goes to it straight from its place, no copy
// made; any other is filled a window of blocks at a time, the blocks in parallel, and the window
// written whole while the other threads fill the next. `put` is called on this thread alone:
// HDF5's error stack is the thread's own.
void File::writeContiguous(std::size_t rows, std::size_t rowBytes, const void* stored,
                           const Fill& fill, const Put& put) {
  if (stored != nullptr) {
    const std::size_t step = std::max<std::size_t>(1, kWriteBytes / rowBytes);
    const auto* bytes = static_cast<const unsigned char*>(stored);
    for (std::size_t first = 0; first < rows; first += step) {
      put({first, std::min(step, rows - first)}, bytes + first * rowBytes);
      startWriteback();
    }
    return;
  }
  const std::size_t step = std::max<std::size_t>(1, kFillBytes / rowBytes);
  const std::size_t window = step * blocksAtOnce();
  const std::size_t bytes = std::min(rows, window) * rowBytes;
  std::vector<unsigned char> buffers[2] = {std::vector<unsigned char>(bytes),
                                           std::vector<unsigned char>(bytes)};
  const auto fillWindow = [&](std::size_t first, std::vector<unsigned char>& buffer) {
    const std::size_t count = std::min(window, rows - first);
    parallel::forEachChunk(count, step, [&](std::size_t begin, std::size_t end, std::size_t) {
      fill({first + begin, end - begin}, buffer.data() + begin * rowBytes);
    });
  };
  if (rows > 0) fillWindow(0, buffers[0]);
  // While this thread writes a window, the other threads fill the next one.
  for (std::size_t first = 0, side = 0; first < rows; first += window, side = 1 - side) {
    const std::size_t following = first + window;
    parallel::runBeside(
        [&] {
          if (following < rows) fillWindow(following, buffers[1 - side]);
        },
        [&] {
          put({first, std::min(window, rows - first)}, buffers[side].data());
          startWriteback();
        });
  }
}

namespace {

// The blocks of [offset, offset + bytes) of a file, allocated and mapped for writing; the file
// grows to hold them. Allocated first, so that a full disk or the file-size limit is an error of
// the allocation, where a write to a mapping of blocks the file system cannot give would end the
// process (SIGBUS).
class MappedRange {
 public:
  // False when the file system allocates no blocks ahead (fallocate), or the file cannot be
  // mapped: the caller writes the range another way.
  bool map(int descriptor, std::uint64_t offset, std::size_t bytes, const std::string& path) {
    if (::fallocate(descriptor, 0, static_cast<off_t>(offset), static_cast<off_t>(bytes)) != 0) {
      if (errno == EOPNOTSUPP || errno == ENOSYS) return false;
      throw MeshWriteError(path + ": cannot write: " + std::strerror(errno));
    }
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset / page * page;
    length_ = static_cast<std::size_t>(offset - start) + bytes;
    void* mapped = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor,
                          static_cast<off_t>(start));
    if (mapped == MAP_FAILED) return false;
    mapping_ = static_cast<unsigned char*>(mapped);
#if defined(MADV_HUGEPAGE)
    // The page cache then takes the range in large folios, a few hundred rather than tens of
    // thousands of pages, whose insertion into the one file's cache the threads would queue for
    // (147 MB in some 25 ms on 8 threads, against 65 ms in pages of 4 kB). A kernel without
    // the advice refuses it, and the pages come one at a time.
    ::madvise(mapped, length_, MADV_HUGEPAGE);
#endif
    begin_ = mapping_ + (offset - start);
    return true;
  }
  ~MappedRange() {
    if (mapping_ != nullptr) ::munmap(mapping_, length_);
  }
  MappedRange() = default;
  MappedRange(const MappedRange&) = delete;
  MappedRange& operator=(const MappedRange&) = delete;

  unsigned char* begin() const {
    return begin_;
  }

 private:
  unsigned char* mapping_ = nullptr;
  unsigned char* begin_ = nullptr;
  std::size_t length_ = 0;
};

// Writes `size` bytes at `offset` of the file, however many calls that takes; false, with errno
// set, when one fails.
bool writeWhole(int descriptor, const void* bytes, std::size_t size, std::uint64_t offset) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    const ssize_t put = ::pwrite(descriptor, at, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    at += put;
    offset += static_cast<std::uint64_t>(put);
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

// HDF5 writes what it is given on one thread, through the page cache of a file that the kernel
// lets one writer at a time grow; the pages of a mapping are written by every thread at once.
// The space of the deferred datasets, allocated on their creation, is mapped as one range and
// filled in blocks of rows side by side, all datasets in one loop, a window of blocks at a time,
// straight from the tables that hold the values or by their `fill`; each window is reported (on
// this thread) and, for a synced file, started to the disk. The bytes are those that H5Dwrite
// would put there. Where the file cannot be mapped so, the datasets are written at their places
// with pwrite, on this thread, as writeContiguous hands their blocks on.
void File::writeDeferred() {
  if (deferred_.empty()) return;
  const std::vector<Deferred> datasets = std::exchange(deferred_, {});
  void* handle = nullptr;
  if (H5Fget_vfd_handle(file_.get(), H5P_DEFAULT, &handle) < 0 || handle == nullptr)
    fail(path_, "cannot write");
  const int descriptor = *static_cast<const int*>(handle);
  std::uint64_t begin = datasets.front().offset;
  std::uint64_t end = begin;
  for (const Deferred& dataset : datasets) {
    begin = std::min(begin, dataset.offset);
    end = std::max(end, dataset.offset + dataset.bytes());
  }
  MappedRange range;
  if (!range.map(descriptor, begin, static_cast<std::size_t>(end - begin), path_)) {
    for (const Deferred& dataset : datasets) writeAtItsPlace(descriptor, dataset);
    return;
  }
  struct Block {
    const Deferred* dataset;
    Rows rows;
  };
  std::vector<Block> blocks;
  for (const Deferred& dataset : datasets) {
    const std::size_t step = std::max<std::size_t>(1, kFillBytes / dataset.rowBytes);
    for (std::size_t first = 0; first < dataset.rows; first += step)
      blocks.push_back({&dataset, {first, std::min(step, dataset.rows - first)}});
  }
  for (std::size_t first = 0; first < blocks.size(); first += kMostBlocksAtOnce) {
    const std::size_t count = std::min(kMostBlocksAtOnce, blocks.size() - first);
    parallel::forEachChunk(count, 1, [&](std::size_t k, std::size_t, std::size_t) {
      const Block& block = blocks[first + k];
      const Deferred& dataset = *block.dataset;
      copyRowsOf(block.rows, dataset.rowBytes, dataset.stored, dataset.fill,
                 range.begin() + (dataset.offset - begin) + block.rows.first * dataset.rowBytes);
    });
    if (report_ != nullptr)
      for (std::size_t k = 0; k < count; ++k) report_->add(blocks[first + k].rows.count);
    startWriteback();
  }
}

void File::writeAtItsPlace(int descriptor, const Deferred& dataset) {
  const auto put = [&](Rows rows, const void* values) {
    const std::uint64_t offset = dataset.offset + rows.first * dataset.rowBytes;
    if (!writeWhole(descriptor, values, rows.count * dataset.rowBytes, offset))
      throw MeshWriteError(path_ + ": cannot write: " + std::strerror(errno));
    if (report_ != nullptr) report_->add(rows.count);
  };
  writeContiguous(dataset.rows, dataset.rowBytes, dataset.stored, dataset.fill, put);
}

// The chunks are filtered a window at a time, in parallel, and written whole (H5Dwrite_chunk,
// which takes them as the filters made them) in their order, on this thread.
void File::writeChunks(hid_t dataset, const Shape& shape, std::size_t chunkRows, const void* stored,
                       const Fill& fill) {
  const std::size_t chunks = parallel::chunkCount(shape.rows, chunkRows);
  std::vector<FilteredChunk> window(std::min(chunks, blocksAtOnce()));
  for (std::size_t first = 0; first < chunks; first += window.size()) {
    const std::size_t count = std::min(window.size(), chunks - first);
    parallel::forEachChunk(count, 1, [&](std::size_t k, std::size_t, std::size_t) {
      window[k].make(shape, chunkRows, first + k, stored, fill, path_);
    });
    for (std::size_t k = 0; k < count; ++k) {
      const hsize_t offset[2] = {(first + k) * chunkRows, 0};
      if (H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, offset, window[k].size(), window[k].bytes()) < 0)
        throw MeshWriteError(path_ + ": cannot write: " + innermostReason());
      requireWritten();
      if (report_ != nullptr)
        report_->add(std::min<std::uint64_t>(chunkRows, shape.rows - offset[0]));
    }
  }
}

void File::writeRows(hid_t dataset, hid_t space, const Shape& shape, Rows rows,
                     const void* values) const {
  const std::string what = "cannot write dataset " + shape.name;
  const hsize_t start[2] = {rows.first, 0};
  const hsize_t count[2] = {rows.count, shape.width()};
  const Handle memory(checked(H5Screate_simple(shape.rank(), count, nullptr), path_, what),
                      H5Sclose);
  checked(H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr), path_, what);
  if (H5Dwrite(dataset, shape.memoryType, memory.get(), space, H5P_DEFAULT, values) < 0)
    throw MeshWriteError(path_ + ": cannot write: " + innermostReason());
  requireWritten();
  if (report_ != nullptr) report_->add(rows.count);
}

// The file is synced before it is renamed over its target; asking the disk to start on what is
// written so far lets it work while the rest is written, and leaves the sync less to wait for.
// Only started: a failure is the sync's to report.
void File::startWriteback() const {
  if (!synced_) return;
  void* handle = nullptr;
  if (H5Fget_vfd_handle(file_.get(), H5P_DEFAULT, &handle) < 0 || handle == nullptr) {
    H5Eclear2(H5E_DEFAULT);
    return;
  }
  ::sync_file_range(*static_cast<const int*>(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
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
