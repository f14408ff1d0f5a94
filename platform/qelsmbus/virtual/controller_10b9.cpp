/*
 * Emulates a 10B9-family SMBus host controller. Its configuration holds the I/O base, status reads
 * reflect whether a transfer is still running, and a write to the start register launches a
 * byte-data transfer. Finish reports the result.
 */
#include "controller_10b9.h"

namespace qelsmbus {

using namespace qelhw::smbus10b9;

Controller10B9::Controller10B9(SmbusSegment& segment, uint16_t base) : HostController(0x710110B9, segment) {
  SetConfig(0x08, 0x0C050000);  // class: serial bus controller, SMBus
  SetConfig(kBaseRegister, uint32_t{base} << kBaseShift);
}

uint8_t Controller10B9::ReadPort(uint16_t port) {
  const uint8_t offset = Offset(port);
  // While a transfer runs, status shows busy with idle cleared. Otherwise it shows idle.
  if (offset == kHostStatus) return StillBusy() ? (status_ & ~kIdle) | kHostBusy : status_ | kIdle;
  return registers_[offset];
}

void Controller10B9::WritePort(uint16_t port, uint8_t value) {
  const uint8_t offset = Offset(port);
  if (offset == kHostStatus) {
    // Only status bits in kClearable are cleared, by writing ones to them.
    status_ &= ~(value & kClearable);
    return;
  }
  // The start register's value is never stored. A start that arrives while a transfer is running
  // is ignored.
  if (offset == kStart) {
    if (Running()) return;
    if ((registers_[kHostControl] & kProtocolMask) == kByteData) {
      StartByteData(registers_[kHostAddress], registers_[kHostCommand], registers_[kHostData0]);
    } else {
      status_ |= kFailed;
    }
    return;
  }
  registers_[offset] = value;
}

void Controller10B9::Finish(bool acknowledged, std::optional<uint8_t> readBack) {
  // A read leaves its byte in data register 0.
  if (readBack) registers_[kHostData0] = *readBack;
  status_ |= acknowledged ? kDone : kDeviceError;
}

}  // namespace qelsmbus
