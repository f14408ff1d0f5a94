// I/O ports through /dev/port, one byte at a time, the one way both access
// libraries reach them. Reaching /dev/port needs root (or CAP_SYS_RAWIO): a
// device that cannot be opened is permission denied, and the open is tried again
// at the next access. A transfer that fails or moves no byte is an error as well:
// permission denied where refused for want of rights, otherwise a device error.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "qel/unique_fd.h"
#include "qelaccess/access_error.h"
#include "qelaccess/device_of.h"

namespace qelaccess {

class DevPort {
 public:
  // From now on the device at `path`; a descriptor open on another path is closed.
  void Use(const std::string& path) {
    if (path == path_) return;
    fd_.reset();
    path_ = path;
  }

  // kDone, or why not; `value` is left as it was on an error.
  std::int32_t Read(std::uint16_t port, std::uint8_t& value) {
    if (!Open()) return kPermissionDenied;
    return Transferred(pread(fd_.get(), &value, 1, port));
  }
  std::int32_t Write(std::uint16_t port, std::uint8_t value) {
    if (!Open()) return kPermissionDenied;
    return Transferred(pwrite(fd_.get(), &value, 1, port));
  }

  // In a forked child: an inherited descriptor that is no longer on the device
  // it was opened on is not ours to use or close.
  void ForgetMovedDescriptor() {
    if (fd_ && !StillOn(fd_.get(), rdev_)) fd_.release();
  }

 private:
  bool Open() {
    if (!fd_) {
      fd_.reset(open(path_.c_str(), O_RDWR | O_CLOEXEC));
      rdev_ = DeviceOf(fd_.get());
    }
    return static_cast<bool>(fd_);
  }

  static std::int32_t Transferred(ssize_t count) {
    if (count == 1) return kDone;
    return count < 0 ? AccessError(errno) : kDeviceIo;
  }

  std::string path_;
  qel::UniqueFd fd_;
  dev_t rdev_ = 0;
};

}  // namespace qelaccess
