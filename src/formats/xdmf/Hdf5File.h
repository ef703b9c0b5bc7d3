#pragma once

#include <hdf5.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

class File {
 public:
  // Creates (or truncates) `path`; `shownPath` is the name that messages give.
  static File create(const std::string& path, const std::string& shownPath);
  // Opens `path` for reading; throws FileNotFoundException when it cannot be opened.
  static File open(const std::string& path);

  // Writes the dataset `name` (groups on the way are created) of `rows` x `columns` values,
  // which `fill` puts into a buffer of `count` rows from row `first` on, a block at a time.
  // Chunked and deflate-compressed when `compress`, one contiguous block otherwise. A dataset of
  // one column with `columns` 0 is written one-dimensional.
  void writeDoubles(const std::string& name, std::size_t rows, std::size_t columns, bool compress,
                    const std::function<void(Rows, double*)>& fill);
  void writeIntegers(const std::string& name, std::size_t rows, std::size_t columns, bool compress,
                     const std::function<void(Rows, std::int32_t*)>& fill);

  // The dimensions of the dataset `name`; throws Hdf5Error when there is none.
  std::vector<std::uint64_t> dimensions(const std::string& name) const;
  // Reads the dataset `name`, whose dimensions are `rows` x `columns` (or `rows` when it is
  // one-dimensional), handing blocks of rows to `take`.
  void readDoubles(const std::string& name, std::size_t columns,
                   const std::function<void(Rows, const double*)>& take) const;
  void readIntegers(const std::string& name, std::size_t columns,
                    const std::function<void(Rows, const std::int64_t*)>& take) const;

  void close();

 private:
  File(Handle file, std::string shownPath) : file_(std::move(file)), path_(std::move(shownPath)) {}

  void write(const std::string& name, hid_t fileType, hid_t memoryType, std::size_t rows,
             std::size_t columns, bool compress, std::size_t valueBytes,
             const std::function<void(Rows, void*)>& fill);
  void requireStoredValues(hid_t dataset, const std::string& name,
                           const std::vector<hsize_t>& dims) const;
  void read(const std::string& name, hid_t memoryType, H5T_class_t typeClass, std::size_t columns,
            std::size_t valueBytes, const std::function<void(Rows, const void*)>& take) const;

  Handle file_;
  std::string path_;
};

}  // namespace meshprobe::hdf5
