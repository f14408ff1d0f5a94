// The SMBus host controllers of family 8086: where their configuration puts the
// register base, the registers at that base and their bits.
#pragma once
#include <cstdint>

namespace qelhw::smbus8086 {

// Configuration space of the family's first member (identifier 71138086).
inline constexpr std::uint8_t kBaseRegister = 0x90;  // the I/O base, bit 0 set to mark I/O space
inline constexpr std::uint32_t kIoSpace = 0x0001;
inline constexpr std::uint32_t kBaseMask = 0xFFF0;
inline constexpr std::uint8_t kHostConfiguration = 0xD2;  // reached as the word at 0xD0
// The same two for the family's later members.
inline constexpr std::uint8_t kLaterBaseRegister = 0x20;
inline constexpr std::uint8_t kLaterHostConfiguration = 0x40;
// Host enable, as set in the 32 bits read at the host configuration register.
inline constexpr std::uint32_t kHostEnable = 0x10000;

// I/O registers, at the base plus the offset.
inline constexpr std::uint8_t kHostStatus = 0;
inline constexpr std::uint8_t kHostControl = 2;  // protocol, and the start bit
inline constexpr std::uint8_t kHostCommand = 3;  // the device's register
inline constexpr std::uint8_t kHostAddress = 4;  // the address byte, bit 0 set to read
inline constexpr std::uint8_t kHostData0 = 5;
inline constexpr std::uint8_t kHostData1 = 6;

// Host status bits. Writing a bit set clears it; busy is the controller's own.
inline constexpr std::uint8_t kHostBusy = 0x01;
inline constexpr std::uint8_t kInterrupt = 0x02;  // the transaction finished
inline constexpr std::uint8_t kDeviceError = 0x04;
inline constexpr std::uint8_t kBusCollision = 0x08;
inline constexpr std::uint8_t kFailed = 0x10;
inline constexpr std::uint8_t kStatusBits = kHostBusy | kInterrupt | kDeviceError | kBusCollision | kFailed;

// Host control bits.
inline constexpr std::uint8_t kProtocolMask = 0x1C;
inline constexpr std::uint8_t kByteData = 0x08;
inline constexpr std::uint8_t kStart = 0x40;

}  // namespace qelhw::smbus8086
