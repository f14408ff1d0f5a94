// How the registry's failures read: the code a Reg* call returns and the
// description RegistryLastError gives.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace comrt::registry {

// A failed registry operation: the Win32 error code, and for failures that come
// from the file itself a description for RegistryLastError (else empty).
class Failure : public std::runtime_error {
 public:
  explicit Failure(int32_t code, const std::string& message = {}) : std::runtime_error(message), code_(code) {}
  int32_t code() const noexcept { return code_; }

 private:
  int32_t code_;
};

// A system call on the registry's files that failed with error: a refusal of
// rights is ERROR_ACCESS_DENIED, anything else ERROR_REGISTRY_IO_FAILED.
[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int error);

}  // namespace comrt::registry
