// The error numbers both access libraries report for an access they could not
// make: the runtime's own, which their headers give the same values.
#pragma once
#include <cerrno>
#include <cstdint>

namespace qelaccess {

inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kDeviceIo = 57;

// A refusal for want of rights is permission denied; any other (EINVAL, ENODEV,
// EIO, a full or missing device, ...) is a device error.
inline std::int32_t AccessError(int error) {
  return error == EACCES || error == EPERM ? kPermissionDenied : kDeviceIo;
}

}  // namespace qelaccess
