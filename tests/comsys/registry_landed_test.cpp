// A registry write whose change has landed (the new file renamed over the old)
// reports success even when nothing can be allocated after the rename. This
// program takes the place of renameat, mmap and operator new for the runtime: once
// a rename has succeeded, every allocation fails until the test ends the call.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "com/registry.h"
#include "temp_registry.h"

namespace {

std::atomic<bool> g_armed{false};
std::atomic<bool> g_starved{false};

}  // namespace

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  using Real = int (*)(int, const char*, int, const char*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat"));
  const int result = real(from_folder, from, to_folder, to);
  if (result == 0 && g_armed) g_starved = true;
  return result;
}

extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  using Real = void* (*)(void*, size_t, int, int, int, off_t);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mmap"));
  if (g_starved) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return real(address, length, protection, flags, fd, offset);
}

void* operator new(std::size_t size) {
  if (g_starved) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The pair of the operator new above, which allocates with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

const BYTE* Bytes(const char* text) { return reinterpret_cast<const BYTE*>(text); }

class RegistryLandedTest : public TempRegistry {};

TEST_F(RegistryLandedTest, AChangeThatLandedIsReportedAsMadeThoughNothingCanBeAllocatedAfterIt) {
  struct Case {
    const char* what;
    std::function<LSTATUS(HKEY)> write;
  };
  const Case cases[] = {
      {"one write", [](HKEY key) { return RegSetValueExA(key, "v", 0, REG_SZ, Bytes("new"), 4); }},
      {"a transaction's commit",
       [](HKEY key) {
         comrt::RegistryTransaction transaction;
         if (transaction.status() != ERROR_SUCCESS) return transaction.status();
         const LSTATUS status = RegSetValueExA(key, "v", 0, REG_SZ, Bytes("new"), 4);
         return status != ERROR_SUCCESS ? status : transaction.Commit();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"old\"\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);

    g_armed = true;
    const LSTATUS status = c.write(key);
    const bool renamed = g_starved;
    g_armed = false;
    g_starved = false;

    EXPECT_TRUE(renamed) << "the write did not rename through this program's renameat";
    EXPECT_EQ(status, ERROR_SUCCESS) << comrt::RegistryLastError();
    EXPECT_NE(ReadFile().find("\"v\"=\"new\""), std::string::npos) << ReadFile();
    char text[16] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "new") << "the process sees the change it made";
    RegCloseKey(key);
  }
}

}  // namespace
