/*
 * Turns the errno of a failed system call on a registry file into a Failure carrying a Win32 code
 * and a readable message.
 */
#include "registry_failure.h"

#include <cerrno>
#include <cstring>

#include "com/registry.h"

namespace comrt::registry {

void ThrowIo(const std::string& what, const std::string& path, int error) {
  // EACCES, EPERM and EROFS all count as a refusal of rights.
  const LONG code = (error == EACCES || error == EPERM || error == EROFS) ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
  throw Failure(code, "registry file " + path + ": " + what + ": " + std::strerror(error));
}

}  // namespace comrt::registry
