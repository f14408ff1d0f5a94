/*
 * Emulates an 8086-family SMBus host controller. A write to the control register with the start
 * bit set launches a byte-data transfer, and Finish raises the interrupt or error status. Status
 * reads add busy while the transfer runs.
 */
#include "controller_8086.h"

namespace qelsmbus {

using namespace qelhw::smbus8086;

namespace {

// Busy is the controller's own: writing it clears nothing.
constexpr uint8_t kClearable = kStatusBits & ~kHostBusy;

}  // namespace

Controller8086::Controller8086(SmbusSegment& segment, uint16_t base) : HostController(0x71138086, segment) {
  SetConfig(0x08, 0x0C050002);  // class: serial bus controller, SMBus
  // The base register carries the I/O-space flag alongside the address.
  SetConfig(kBaseRegister, base | kIoSpace);
}

uint8_t Controller8086::ReadPort(uint16_t port) {
  const uint8_t offset = Offset(port);
  if (offset == kHostStatus) return StillBusy() ? status_ | kHostBusy : status_;
  return registers_[offset];
}

void Controller8086::WritePort(uint16_t port, uint8_t value) {
  const uint8_t offset = Offset(port);
  if (offset == kHostStatus) {
    // For example, writing 0xFF clears every status bit except busy.
    status_ &= ~(value & kClearable);
    return;
  }
  // Control is stored without the start bit, so a read back shows start clear. A start written
  // while a transfer is running skips this branch and is stored as written.
  if (offset == kHostControl && (value & kStart) && !Running()) {
    registers_[kHostControl] = value & ~kStart;
    if ((value & kProtocolMask) == kByteData) {
      StartByteData(registers_[kHostAddress], registers_[kHostCommand], registers_[kHostData0]);
    } else {
      status_ |= kFailed;
    }
    return;
  }
  registers_[offset] = value;
}

void Controller8086::Finish(bool acknowledged, std::optional<uint8_t> readBack) {
  if (readBack) registers_[kHostData0] = *readBack;
  // Completion is signalled by the interrupt bit rather than a separate done bit.
  status_ |= acknowledged ? kInterrupt : kDeviceError;
}

}  // namespace qelsmbus
