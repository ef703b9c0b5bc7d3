#include "formats/xdmf/Hdf5WriteDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace meshprobe::hdf5 {
namespace {

// The file as the driver knows it; HDF5 holds it by its first member.
struct DriverFile {
  H5FD_t base;
  int descriptor;
  haddr_t eoa;  // the end of the space HDF5 has allocated
  haddr_t eof;  // the end of what the file holds
  int* error;
};

DriverFile* fileOf(H5FD_t* file) {
  return reinterpret_cast<DriverFile*>(file);
}

const DriverFile* fileOf(const H5FD_t* file) {
  return reinterpret_cast<const DriverFile*>(file);
}

// Puts errno's text on HDF5's error stack, where the writer's message takes its reason from.
herr_t failWith(int error, hid_t minor) {
  H5Epush2(H5E_DEFAULT, __FILE__, "meshprobe_write", __LINE__, H5E_ERR_CLS, H5E_VFL, minor, "%s",
           std::strerror(error));
  return -1;
}

void keepFirst(DriverFile& file, int error) {
  if (*file.error == 0) *file.error = error;
}

H5FD_t* openFile(const char* name, unsigned flags, hid_t access, haddr_t) {
  const auto* config = static_cast<const WriteDriverConfig*>(H5Pget_driver_info(access));
  if (config == nullptr || config->error == nullptr) {
    failWith(EINVAL, H5E_CANTOPENFILE);
    return nullptr;
  }
  int mode = O_RDWR | O_CLOEXEC;
  if ((flags & H5F_ACC_CREAT) != 0) mode |= O_CREAT;
  if ((flags & H5F_ACC_EXCL) != 0) mode |= O_EXCL;
  const int descriptor = ::open(name, mode, 0666);
  struct stat status {};
  // A file to be truncated is emptied only when it holds something: ext4 takes a file truncated
  // to nothing for one being rewritten and starts writing it all to the disk when it is closed
  // (auto_da_alloc), some 40 ms for a large mesh that an unsynced write would not wait for. The
  // writer's temporary file is new and empty.
  const bool emptied = (flags & H5F_ACC_TRUNC) != 0;
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0 ||
      (emptied && status.st_size > 0 && ::ftruncate(descriptor, 0) != 0)) {
    const int error = errno;
    if (descriptor >= 0) ::close(descriptor);
    failWith(error, H5E_CANTOPENFILE);
    return nullptr;
  }
  // HDF5 owns the file from here on and gives it back to closeFile.
  auto file = std::make_unique<DriverFile>();
  file->descriptor = descriptor;
  file->eoa = 0;
  file->eof = emptied ? 0 : static_cast<haddr_t>(status.st_size);
  file->error = config->error;
  return &file.release()->base;
}

herr_t closeFile(H5FD_t* handle) {
  const std::unique_ptr<DriverFile> file(fileOf(handle));
  if (::close(file->descriptor) != 0) keepFirst(*file, errno);
  return 0;
}

// Two files of the driver are the same when they are one object: it only ever creates them.
int compareFiles(const H5FD_t* a, const H5FD_t* b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// The features of sec2, so that HDF5 lays the file out as it does for its default driver.
herr_t queryFeatures(const H5FD_t*, unsigned long* flags) {
  *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
           H5FD_FEAT_AGGREGATE_SMALLDATA | H5FD_FEAT_POSIX_COMPAT_HANDLE |
           H5FD_FEAT_DEFAULT_VFD_COMPATIBLE;
  return 0;
}

haddr_t endOfAllocation(const H5FD_t* file, H5FD_mem_t) {
  return fileOf(file)->eoa;
}

herr_t setEndOfAllocation(H5FD_t* file, H5FD_mem_t, haddr_t address) {
  fileOf(file)->eoa = address;
  return 0;
}

haddr_t endOfFile(const H5FD_t* file, H5FD_mem_t) {
  return fileOf(file)->eof;
}

// The descriptor, as sec2 hands it out (H5Fget_vfd_handle).
herr_t descriptorOf(H5FD_t* file, hid_t, void** handle) {
  *handle = &fileOf(file)->descriptor;
  return 0;
}

herr_t readFile(H5FD_t* handle, H5FD_mem_t, hid_t, haddr_t address, size_t size, void* buffer) {
  const DriverFile& file = *fileOf(handle);
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(file.descriptor, at, size, static_cast<off_t>(address));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failWith(errno, H5E_READERROR);
    if (got == 0) {
      std::memset(at, 0, size);  // beyond the end of the file, as sec2 reads it
      return 0;
    }
    at += got;
    address += static_cast<haddr_t>(got);
    size -= static_cast<size_t>(got);
  }
  return 0;
}

herr_t writeFile(H5FD_t* handle, H5FD_mem_t, hid_t, haddr_t address, size_t size,
                 const void* buffer) {
  DriverFile& file = *fileOf(handle);
  if (*file.error != 0) return 0;
  const haddr_t end = address + size;
  const auto* at = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t put = ::pwrite(file.descriptor, at, size, static_cast<off_t>(address));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      keepFirst(file, errno);
      return 0;
    }
    at += put;
    address += static_cast<haddr_t>(put);
    size -= static_cast<size_t>(put);
  }
  if (end > file.eof) file.eof = end;
  return 0;
}

// The file ends where HDF5's allocation does, as sec2 leaves it.
herr_t truncateFile(H5FD_t* handle, hid_t, hbool_t) {
  DriverFile& file = *fileOf(handle);
  if (*file.error != 0 || file.eoa == file.eof) return 0;
  if (::ftruncate(file.descriptor, static_cast<off_t>(file.eoa)) != 0) {
    keepFirst(file, errno);
    return 0;
  }
  file.eof = file.eoa;
  return 0;
}

H5FD_class_t driverClass() {
  H5FD_class_t driver{};
  driver.name = "meshprobe_write";
  driver.maxaddr = static_cast<haddr_t>(std::numeric_limits<off_t>::max());
  driver.fc_degree = H5F_CLOSE_WEAK;
  driver.fapl_size = sizeof(WriteDriverConfig);
  driver.open = openFile;
  driver.close = closeFile;
  driver.cmp = compareFiles;
  driver.query = queryFeatures;
  driver.get_eoa = endOfAllocation;
  driver.set_eoa = setEndOfAllocation;
  driver.get_eof = endOfFile;
  driver.get_handle = descriptorOf;
  driver.read = readFile;
  driver.write = writeFile;
  driver.truncate = truncateFile;
  const H5FD_mem_t map[] = H5FD_FLMAP_DICHOTOMY;
  std::copy(std::begin(map), std::end(map), std::begin(driver.fl_map));
  return driver;
}

}  // namespace

hid_t writeDriver() {
  // HDF5 keeps a pointer to the class for as long as the driver is registered.
  static const H5FD_class_t driver = driverClass();
  static const hid_t id = H5FDregister(&driver);
  return id;
}

}  // namespace meshprobe::hdf5
