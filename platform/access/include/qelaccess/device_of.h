// Which device an open descriptor is on, to know it again after a fork: a child
// may have closed an inherited descriptor and opened something else under its
// number.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

namespace qelaccess {

// The character or block device fd is open on; 0 for none.
inline dev_t DeviceOf(int fd) {
  struct stat status {};
  return fd >= 0 && fstat(fd, &status) == 0 ? status.st_rdev : 0;
}

// Whether fd is still open on the character device rdev.
inline bool StillOn(int fd, dev_t rdev) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == rdev;
}

}  // namespace qelaccess
