#pragma once

#include <hdf5.h>

// The HDF5 file driver of the files that the XDMF writer creates: POSIX reads and writes, as
// HDF5's own sec2 driver makes them, except that a write that fails (a full disk, the file-size
// limit) is not reported to HDF5. HDF5 1.10 cannot close a file after one of its writes failed:
// the close fails, and a later one, or the library's own clean-up at exit, crashes the process.
// Here the failure is kept in `error` for the writer, which reports it and stops, and every write
// after it is left out, so that HDF5 closes the file as if all was well; the writer removes the
// file, which it never renames over a target once a write failed.
namespace meshprobe::hdf5 {

// What a file access property list gives the driver (H5Pset_driver copies it): where the first
// failure is kept, errno of the write or the truncation that failed, 0 while none did.
struct WriteDriverConfig {
  int* error;
};

// The driver's identifier, registered with HDF5 on the first call.
hid_t writeDriver();

}  // namespace meshprobe::hdf5
