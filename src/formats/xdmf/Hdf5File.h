#pragma once

#include <hdf5.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "parallel/ProgressReport.h"

// The few HDF5 calls that the XDMF format needs: a file of two-dimensional datasets, written and
// read in blocks of rows so that a mesh of millions of elements needs no second copy of its
// tables. Every failure throws Hdf5Error with what was being done and HDF5's own reason.
namespace meshprobe::hdf5 {

class Hdf5Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One HDF5 identifier, closed with the function that belongs to its kind.
class Handle {
 public:
  using Closer = herr_t (*)(hid_t);
  Handle() = default;
  Handle(hid_t id, Closer closer) : id_(id), closer_(closer) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : id_(other.id_), closer_(other.closer_) { other.id_ = -1; }
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  hid_t get() const { return id_; }
  // Closes now and reports a failure (MeshWriteError naming `what`), which the destructor cannot.
  void close(const std::string& what);

 private:
  void reset() noexcept;

  hid_t id_ = -1;
  Closer closer_ = nullptr;
};

// A block of rows of a dataset, as the writer asks for it and the reader hands it on. The
// writer's datasets are Float64 and Int32, little-endian; the reader takes any floating-point
// or integer type, which HDF5 converts to double or std::int64_t.
struct Rows {
  std::size_t first = 0;
  std::size_t count = 0;
};

// The values of a dataset that the writer writes, row after row. A table that holds them as the
// file lays them out (`stored`: rows x columns values) goes to the file as it stands; otherwise
// `fill` puts rows [first, first + count) into a buffer, for blocks of rows that several threads
// fill at once.
template <typename T>
struct Values {
  const T* stored = nullptr;
  std::function<void(Rows, T*)> fill;
};

class File {
 public:
  // Creates (or truncates) `path`; `shownPath` is the name that messages give. A file that is
  // `synced` before its rename has the disk started on its blocks as they are written.
  static File create(const std::string& path, const std::string& shownPath, bool synced = true);
  // Opens `path` for reading; throws FileNotFoundException when it cannot be opened.
  static File open(const std::string& path);
  File(File&&) = default;
  // A file replaced by another would be closed after the place of its driver's count is gone.
  File& operator=(File&&) = delete;

  // Writes the dataset `name` (groups on the way are created) of `rows` x `columns` values. A
  // dataset of one column with `columns` 0 is written one-dimensional. Contiguous, or chunked with
  // HDF5's shuffle and deflate filters when `compress`: the chunks are filtered here, on every
  // thread, into the very bytes that HDF5's filters would store, and written whole in their
  // order, so the file is the same at every thread count. No object carries the time it was
  // written: the same mesh makes the same file. Beyond one thread, the values of a contiguous
  // dataset are written at close(), with those of the others: the table that `values` names, or
  // that its `fill` reads, must stay as it is until then.
  void writeDoubles(const std::string& name, std::size_t rows, std::size_t columns, bool compress,
                    const Values<double>& values);
  void writeIntegers(const std::string& name, std::size_t rows, std::size_t columns, bool compress,
                     const Values<std::int32_t>& values);

  // The dimensions of the dataset `name`; throws Hdf5Error when there is none.
  std::vector<std::uint64_t> dimensions(const std::string& name) const;
  // Reads the dataset `name`, whose dimensions are `rows` x `columns` (or `rows` when it is
  // one-dimensional), handing blocks of rows to `take`.
  void readDoubles(const std::string& name, std::size_t columns,
                   const std::function<void(Rows, const double*)>& take) const;
  void readIntegers(const std::string& name, std::size_t columns,
                    const std::function<void(Rows, const std::int64_t*)>& take) const;

  void close();

  // Told the rows of every dataset as they are written, block by block or chunk by chunk.
  void reportTo(meshprobe::parallel::ProgressReport* report) { report_ = report; }

  struct Shape;

 private:
  File(Handle file, std::string shownPath, std::unique_ptr<int> writeError = nullptr,
       bool synced = false)
      : writeError_(std::move(writeError)),
        file_(std::move(file)),
        path_(std::move(shownPath)),
        synced_(synced) {}

  using Fill = std::function<void(Rows, void*)>;
  using Put = std::function<void(Rows, const void*)>;

  // A contiguous dataset whose values are written at close(), at `offset` in the file.
  struct Deferred {
    std::uint64_t offset;
    std::size_t rows;
    std::size_t rowBytes;
    const void* stored;
    Fill fill;

    std::uint64_t bytes() const { return rows * rowBytes; }
  };

  void write(const Shape& shape, bool compress, const void* stored, const Fill& fill);
  void createGroupsOf(const std::string& name);
  bool defer(hid_t dataset, const Shape& shape, const void* stored, const Fill& fill);
  void writeDeferred();
  void writeAtItsPlace(int descriptor, const Deferred& dataset);
  void writeContiguous(std::size_t rows, std::size_t rowBytes, const void* stored, const Fill& fill,
                       const Put& put);
  void writeChunks(hid_t dataset, const Shape& shape, std::size_t chunkRows, const void* stored,
                   const Fill& fill);
  void writeRows(hid_t dataset, hid_t space, const Shape& shape, Rows rows,
                 const void* values) const;
  void startWriteback() const;
  // Throws MeshWriteError for the first write to the file that failed (see Hdf5WriteDriver.h).
  void requireWritten() const;
  void requireStoredValues(hid_t dataset, const std::string& name,
                           const std::vector<hsize_t>& dims) const;
  void read(const std::string& name, hid_t memoryType, H5T_class_t typeClass, std::size_t columns,
            std::size_t valueBytes, const std::function<void(Rows, const void*)>& take) const;

  // errno of the first failed write to a file that this writes, kept by its driver; where the
  // driver finds it however the File is moved. Declared first, so that it outlives the close of
  // the file, whose last writes the driver still counts.
  std::unique_ptr<int> writeError_;
  Handle file_;
  std::string path_;
  bool synced_ = false;
  meshprobe::parallel::ProgressReport* report_ = nullptr;
  std::vector<Deferred> deferred_;
};

}  // namespace meshprobe::hdf5
