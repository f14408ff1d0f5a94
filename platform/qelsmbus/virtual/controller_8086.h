// A family 8086 SMBus host controller (identifier 0x71138086), with the
// configuration and registers of qelhw/smbus_8086.h.
#pragma once
#include "host_controller.h"
#include "qelhw/smbus_8086.h"

namespace qelsmbus {

class Controller8086 final : public HostController {
 public:
  Controller8086(SmbusSegment& segment, uint16_t base);

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

 private:
  uint16_t IoBase() const override {
    using namespace qelhw::smbus8086;
    return static_cast<uint16_t>(ReadConfig(kBaseRegister) & kBaseMask);
  }
  void Finish(bool acknowledged, std::optional<uint8_t> readBack) override;

  uint8_t status_ = 0;
  uint8_t registers_[16] = {};
};

}  // namespace qelsmbus
