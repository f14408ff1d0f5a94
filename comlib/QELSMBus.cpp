/*
 * Defines the single handle for libQELSMBus.so and, in detail, the four routines and the
 * last-error query the header's wrappers call, each looked up there by name. Each routine's lambda
 * calls its own Bind() and forwards its arguments to what that returns; LastError reads the
 * library's QELSMBusLastError the same way.
 */
#include "QELSMBus.h"

#include "com/error.h"

namespace QELSMBus {

// Stops the build if the library's error numbers stop matching the runtime's ones that LastError
// raises.
static_assert(QELSMBUS_ERROR_PERMISSION_DENIED == comrt::kPermissionDenied, "LastError raises it as permission denied");
static_assert(QELSMBUS_ERROR_DEVICE_IO == comrt::kDeviceIo, "LastError raises it as the runtime's Device I/O error");

namespace {
constinit quorlink::OutsideLibrary library("libQELSMBus.so");
}  // namespace

namespace detail {
constinit quorlink::OutsideRoutine<decltype(::ReadPCI)> ReadPCI(library, "ReadPCI",
    [](auto... args) { return ReadPCI.Bind()(args...); });
constinit quorlink::OutsideRoutine<decltype(::WritePCI)> WritePCI(library, "WritePCI",
    [](auto... args) { return WritePCI.Bind()(args...); });
constinit quorlink::OutsideRoutine<decltype(::ReadByBase)> ReadByBase(library, "ReadByBase",
    [](auto... args) { return ReadByBase.Bind()(args...); });
constinit quorlink::OutsideRoutine<decltype(::WriteByBase)> WriteByBase(library, "WriteByBase",
    [](auto... args) { return WriteByBase.Bind()(args...); });
constinit quorlink::LastError LastError(library, "QELSMBusLastError", [] { return LastError.Bind()(); });
}  // namespace detail

}  // namespace QELSMBus
