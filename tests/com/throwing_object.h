// A client's object that throws a C++ exception when asked for an interface,
// for the runtime's C boundaries, which must turn it into a failing HRESULT.
#pragma once
#include <stdexcept>

#include "com/interfaces.h"

struct ThrowingObject : IUnknown {
  HRESULT QueryInterface(REFIID, void**) override { throw std::runtime_error("asked for an interface"); }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
};
