// The SMBus host controllers of family 10B9: where their configuration puts the
// register base, the registers at that base and their bits.
#pragma once
#include <cstdint>

namespace qelhw::smbus10b9 {

// Configuration space.
inline constexpr std::uint8_t kBaseRegister = 0xE0;  // the I/O base in its upper 16 bits
inline constexpr unsigned kBaseShift = 16;
// Two bits set to enable the controller before it is used.
inline constexpr std::uint8_t kControllerEnableRegister = 0xD0;
inline constexpr std::uint32_t kControllerEnable = 0x400;
inline constexpr std::uint8_t kHostEnableRegister = 0xF0;
inline constexpr std::uint32_t kHostEnable = 0x01;

// I/O registers, at the base plus the offset.
inline constexpr std::uint8_t kHostStatus = 0;
inline constexpr std::uint8_t kHostControl = 1;  // the protocol
inline constexpr std::uint8_t kStart = 2;        // any write starts the transaction
inline constexpr std::uint8_t kHostAddress = 3;  // the address byte, bit 0 set to read
inline constexpr std::uint8_t kHostData0 = 4;
inline constexpr std::uint8_t kHostCommand = 7;  // the device's register

// Host status bits. Writing one of the upper four set clears it.
inline constexpr std::uint8_t kIdle = 0x04;
inline constexpr std::uint8_t kHostBusy = 0x08;
inline constexpr std::uint8_t kDone = 0x10;
inline constexpr std::uint8_t kDeviceError = 0x20;
inline constexpr std::uint8_t kBusCollision = 0x40;
inline constexpr std::uint8_t kFailed = 0x80;
inline constexpr std::uint8_t kClearable = kDone | kDeviceError | kBusCollision | kFailed;

// Host control: the protocol field.
inline constexpr std::uint8_t kProtocolMask = 0x70;
inline constexpr std::uint8_t kByteData = 0x20;

}  // namespace qelhw::smbus10b9
