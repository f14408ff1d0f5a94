/*
 * Simulates two parallel ports at fixed bases. Writes to port 1's data register drive the two-wire
 * bus that the chip and EEPROM share, and reads of its status report the data line. Port 2 only
 * stores what is written to it. Claim and Release mark ports as held, and Reset restores the
 * power-up state. Every access to port 1 can add a step to an open trace.
 */
#include "virtual_board.h"

#include "parport2k.h"
#include "qelhw/parallel_port.h"

namespace parport2k {

namespace port = qelhw::parallel_port;

namespace {
// Status bits wired to SDA: set while the line is low.
constexpr std::uint8_t kSdaLowStatus = 0x10 | 0x08 | 0x02;
constexpr std::uint8_t kFloatingBus = 0xFF;
}  // namespace

// Both devices are attached to one bus, so they see the same line levels.
VirtualBoard::VirtualBoard() : eeprom_(kEepromAddress, qelboard::k24C32) {
  bus_.Attach(zqs472_);
  bus_.Attach(eeprom_);
}

VirtualBoard& TheVirtualBoard() {
  // A function-local static is built on the first call, and that first construction is
  // thread-safe.
  static VirtualBoard board;
  return board;
}

VirtualBoard::Port* VirtualBoard::PortByNumber(std::int32_t number) {
  if (number == 1) return &cabled_;
  if (number == 2) return &open_;
  return nullptr;
}

bool VirtualBoard::PortBase(std::int32_t number, std::uint32_t& base) {
  const Port* port = PortByNumber(number);
  if (port == nullptr) return false;
  base = port->base;
  return true;
}

// Claiming an already claimed port succeeds again. Release, in contrast, fails on a port that is
// not claimed.
bool VirtualBoard::Claim(std::int32_t number) {
  Port* port = PortByNumber(number);
  if (port == nullptr) return false;
  port->claimed = true;
  return true;
}

bool VirtualBoard::Release(std::int32_t number) {
  Port* port = PortByNumber(number);
  if (port == nullptr || !port->claimed) return false;
  port->claimed = false;
  // A release ends a transfer, also one that stopped short of a stop condition.
  if (port == &cabled_) trace_.Flush();
  return true;
}

std::int32_t VirtualBoard::Out(std::uint16_t address, std::uint8_t value) {
  // The unsigned subtraction wraps for addresses below the base, so only the port's own registers
  // pass the range check. For example, 0x37A gives 2, while 0x278 gives 0xFF00.
  const auto cabled = static_cast<std::uint16_t>(address - kCabledBase);
  if (cabled < port::kRegisterCount) {
    if (cabled == port::kData) {
      cabled_.data = value;
      // Each argument is true when its bit is clear. Writing 0x01 therefore passes false for the
      // first line and true for the second.
      bus_.Drive((value & 0x01) == 0, (value & 0x02) == 0);
    } else if (cabled == port::kControl) {
      cabled_.control = value;
    }
    // Any write in the cabled range adds a step, including one that changes nothing.
    if (trace_.is_open()) trace_.Step(bus_.scl(), bus_.sda());
    return PARPORT_ERROR_NONE;
  }
  // Writes to any other address are dropped and still report success.
  const auto open = static_cast<std::uint16_t>(address - kOpenBase);
  if (open == port::kData) open_.data = value;
  if (open == port::kControl) open_.control = value;
  return PARPORT_ERROR_NONE;
}

std::int32_t VirtualBoard::In(std::uint16_t address, std::uint8_t& value) {
  const auto cabled = static_cast<std::uint16_t>(address - kCabledBase);
  const auto open = static_cast<std::uint16_t>(address - kOpenBase);
  // Cabled offsets are checked first. The two bases are 0x100 apart, so an address matches at most
  // one port.
  if (cabled == port::kData) {
    value = cabled_.data;
  } else if (cabled == port::kStatus) {
    value = bus_.sda() ? 0 : kSdaLowStatus;
  } else if (cabled == port::kControl) {
    value = cabled_.control;
  } else if (open == port::kData) {
    value = open_.data;
  } else if (open == port::kStatus) {
    value = 0;  // nothing attached: the lines float high
  } else if (open == port::kControl) {
    value = open_.control;
  } else {
    value = kFloatingBus;
  }
  return PARPORT_ERROR_NONE;
}

// The Port objects are rebuilt, which also drops any claims. Both lines are then released so the
// bus settles idle.
void VirtualBoard::Reset() {
  cabled_ = Port{kCabledBase};
  open_ = Port{kOpenBase};
  zqs472_.PowerUp();
  eeprom_.Erase();
  eeprom_.PowerUp();
  bus_.Drive(true, true);
  bus_.Settle();
}

void VirtualBoard::TraceTo(const char* path) {
  if (path == nullptr) {
    trace_.Close();
  } else {
    // The trace starts from the bus's present levels.
    trace_.Open(path, bus_.scl(), bus_.sda());
  }
}

}  // namespace parport2k
