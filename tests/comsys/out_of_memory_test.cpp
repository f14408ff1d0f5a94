// The runtime's exported functions with no memory to be had: each answers a
// failing HRESULT, and none lets std::bad_alloc out to its C caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "com/activation.h"
#include "com/oleauto.h"
#include "com/registry.h"
#include "temp_registry.h"
#include "test_library.h"

namespace {

// While set, every allocation of this thread through operator new fails.
thread_local bool t_no_memory = false;

// Returns null only while the flag is set, so operator new throws and the nothrow forms return
// null. A zero size is raised to 1 so that malloc gives a real pointer, which the throwing form
// would otherwise take for a failure.
void* Allocate(std::size_t size) { return t_no_memory ? nullptr : std::malloc(size == 0 ? 1 : size); }

}  // namespace

// Every form is replaced, so that what one form allocates the matching form frees.
void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
// The array form goes through the scalar form so that it throws as well.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every delete form frees with free, the pair of the malloc in Allocate.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using comrt::ComPtr;

class OutOfMemoryTest : public TempRegistry {};

TEST_F(OutOfMemoryTest, ExportedFunctionsAnswerAFailureInsteadOfThrowing) {
  // The type library, the CLSID keys and the ProgID key are set up while memory is available, so
  // each call below could succeed and only the lack of memory makes it fail.
  const ComPtr<ITypeLib> lib = comrt::CreateTypeLib(CounterLibrary());
  const std::u16string server = comrt::Utf8ToUtf16(TEST_SERVER);
  ASSERT_EQ(RegisterTypeLib(lib.get(), server.c_str(), nullptr), S_OK);
  const std::string clsid = "CLSID\\" + comrt::ToString(CLSID_Counter);
  ASSERT_EQ(comrt::WriteRegistryText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", nullptr, TEST_SERVER), ERROR_SUCCESS);
  ASSERT_EQ(comrt::WriteRegistryText(HKEY_CLASSES_ROOT, clsid + "\\ProgID", nullptr, kCounterProgId), ERROR_SUCCESS);
  ASSERT_EQ(comrt::WriteRegistryText(HKEY_CLASSES_ROOT, std::string(kCounterProgId) + "\\CLSID", nullptr,
                                     comrt::ToString(CLSID_Counter)),
            ERROR_SUCCESS);
  ComPtr<ITypeInfo> dual;
  ASSERT_EQ(lib->GetTypeInfo(0, dual.put()), S_OK);

  // The outputs start null so that the checks after the loop show that no failing call handed out
  // an object, a string or a FUNCDESC.
  void* object = nullptr;
  CLSID found{};
  LPOLESTR progid = nullptr;
  ComPtr<ITypeLib> loaded;
  FUNCDESC* desc = nullptr;
  const std::pair<const char*, std::function<HRESULT()>> calls[] = {
      {"LoadTypeLib", [&] { return LoadTypeLib(server.c_str(), loaded.put()); }},
      {"LoadRegTypeLib", [&] { return LoadRegTypeLib(LIBID_CounterLib, 1, 0, 0, loaded.put()); }},
      {"RegisterTypeLib", [&] { return RegisterTypeLib(lib.get(), server.c_str(), nullptr); }},
      {"UnRegisterTypeLib", [] { return UnRegisterTypeLib(LIBID_CounterLib, 1, 0, 0, SYS_WIN32); }},
      {"CoGetClassObject",
       [&] { return CoGetClassObject(CLSID_Counter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &object); }},
      {"CoCreateInstance", [&] { return CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_ALL, IID_IUnknown, &object); }},
      {"CLSIDFromProgID", [&] { return CLSIDFromProgID(u"QELTest.Counter", &found); }},
      {"ProgIDFromCLSID", [&] { return ProgIDFromCLSID(CLSID_Counter, &progid); }},
      {"ITypeInfo::GetFuncDesc", [&] { return dual->GetFuncDesc(0, &desc); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    HRESULT hr = S_OK;
    // The flag is set inside the checked block. Restore clears it on the way out, thrown or not,
    // so that gtest can allocate to report the result and the next call starts with memory.
    EXPECT_NO_THROW({
      t_no_memory = true;
      struct Restore {
        ~Restore() { t_no_memory = false; }
      } restore;
      hr = call();
    });
    // On failure the code is printed in hex, the usual form of an HRESULT.
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  }
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(progid, nullptr);
  EXPECT_EQ(desc, nullptr);
}

}  // namespace
