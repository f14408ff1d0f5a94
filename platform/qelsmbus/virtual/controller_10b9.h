// A family 10B9 SMBus host controller (identifier 0x710110B9), with the
// configuration and registers of qelhw/smbus_10b9.h.
#pragma once
#include "host_controller.h"
#include "qelhw/smbus_10b9.h"

namespace qelsmbus {

class Controller10B9 final : public HostController {
 public:
  Controller10B9(SmbusSegment& segment, uint16_t base);

  uint8_t ReadPort(uint16_t port) override;
  void WritePort(uint16_t port, uint8_t value) override;

 private:
  uint16_t IoBase() const override {
    using namespace qelhw::smbus10b9;
    return static_cast<uint16_t>(ReadConfig(kBaseRegister) >> kBaseShift);
  }
  void Finish(bool acknowledged, std::optional<uint8_t> readBack) override;

  uint8_t status_ = 0;
  uint8_t registers_[16] = {};
};

}  // namespace qelsmbus
