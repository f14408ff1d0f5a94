// The registers of a PC parallel port, at its base I/O address plus the offset,
// and the bits of them that the access library treats apart.
#pragma once
#include <cstdint>

namespace qelhw::parallel_port {

inline constexpr unsigned kData = 0;     // the eight data lines
inline constexpr unsigned kStatus = 1;   // lines the device drives; read only
inline constexpr unsigned kControl = 2;  // lines the port drives, and the port's own settings
inline constexpr unsigned kRegisterCount = 3;

// Whether `address` is one of the registers of the port at `base`.
constexpr bool Holds(std::uint32_t base, std::uint32_t address) { return address - base < kRegisterCount; }

// Control register.
inline constexpr std::uint8_t kControlLines = 0x0F;     // strobe, auto feed, initialise, select in
inline constexpr std::uint8_t kDataInput = 0x20;        // the data lines turned around to input

}  // namespace qelhw::parallel_port
