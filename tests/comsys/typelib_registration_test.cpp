/*
 * Checks type library registration against a temporary registry provided by the TempRegistry
 * fixture. It covers the TypeLib and Interface keys that RegisterTypeLib writes, and a server's
 * own DllRegisterServer and DllUnregisterServer. It also covers how LoadRegTypeLib chooses a
 * version and locale, how UnRegisterTypeLib removes exactly one registration, how loads refuse
 * paths that are no library file, and the error info left by a read-only registry. Value and
 * Exists read HKEY_CLASSES_ROOT. Register rebuilds CounterLibrary with a given version and locale.
 * InChild isolates calls that could block or exhaust memory.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "com/oleauto.h"
#include "com/registry.h"
#include "com/typedata.h"
#include "qel/unique_fd.h"
#include "temp_registry.h"
#include "test_library.h"

namespace {

using comrt::ComPtr;

// The library id in the braced text form used as a registry key name.
const std::string kLib = comrt::ToString(LIBID_CounterLib);

// On failure this returns the status in angle brackets instead of an empty string, so a failing
// EXPECT_EQ shows the registry error. A null name reads the key's default value.
std::string Value(const std::string& key, const char* name = nullptr) {
  std::string text;
  const LSTATUS status = comrt::ReadRegistryText(HKEY_CLASSES_ROOT, key, name, text);
  return status == ERROR_SUCCESS ? text : "<" + std::to_string(status) + ">";
}

bool Exists(const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// Each call starts from fresh CounterLibrary data, so registrations differ only in version, locale
// and path. No help folder is passed.
HRESULT Register(WORD major, WORD minor, LCID lcid, const std::u16string& path) {
  comrt::LibraryData data = CounterLibrary();
  data.major = major;
  data.minor = minor;
  data.lcid = lcid;
  return RegisterTypeLib(comrt::CreateTypeLib(data).get(), path.c_str(), nullptr);
}

std::u16string ServerPath() { return comrt::Utf8ToUtf16(TEST_SERVER); }

// What a call did in a child process: its result and how far the child's peak
// memory grew.
struct Outcome {
  // The call's result as returned in the child.
  HRESULT hr;
  // Growth of ru_maxrss across the call, which Linux reports in KiB.
  long grown_kib;
};

// The second field of statm is the resident page count, converted here to KiB. With 4096-byte
// pages, 1000 pages give 4000. A child that is gone or an unreadable file gives 0, so the caller
// keeps polling until its time runs out.
long ResidentKib(pid_t pid) {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen(("/proc/" + std::to_string(pid) + "/statm").c_str(), "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs the call in a child process. Nothing when the child died, gave no answer
// within ten seconds or its memory ran past a gigabyte on the way (it is killed
// then), so a call that blocks or reads without end fails the test instead of
// stalling it.
std::optional<Outcome> InChild(const std::function<HRESULT()>& call) {
  int ends[2];
  if (pipe(ends) != 0) return std::nullopt;
  // UniqueFd closes both pipe ends on every return path of the parent.
  qel::UniqueFd from_child(ends[0]), to_parent(ends[1]);
  const pid_t child = fork();
  // The child writes the raw Outcome and leaves by _exit, so no test teardown or static destructor
  // runs in the copy of the test process.
  if (child == 0) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    Outcome outcome{call(), 0};
    getrusage(RUSAGE_SELF, &after);
    outcome.grown_kib = after.ru_maxrss - before.ru_maxrss;
    _exit(write(to_parent.get(), &outcome, sizeof outcome) == sizeof outcome ? 0 : 1);
  }
  // Without closing its own write end, the parent would never see a hangup if the child died
  // before writing.
  to_parent.reset();
  Outcome outcome{};
  bool answered = false;
  pollfd ready{from_child.get(), POLLIN, 0};
  // 500 polls of 20 ms give the ten seconds, and 1 << 20 KiB is the gigabyte limit.
  for (int step = 0; step < 500 && ResidentKib(child) < (1L << 20); ++step) {
    // poll also reports a hangup as ready. The read then comes back short, which leaves answered
    // false.
    if (poll(&ready, 1, 20) == 1) {
      answered = read(from_child.get(), &outcome, sizeof outcome) == sizeof outcome;
      break;
    }
  }
  // waitpid runs in every case, so the child never stays a zombie.
  if (!answered) kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return answered ? std::optional(outcome) : std::nullopt;
}

class TypeLibRegistrationTest : public TempRegistry {};

TEST_F(TypeLibRegistrationTest, RecordsTheLibraryAndItsAutomationInterfaces) {
  ASSERT_EQ(Register(1, 0, 0, u"/opt/qel/libCounter.so"), S_OK);
  const std::string version = "TypeLib\\" + kLib + "\\1.0";
  EXPECT_EQ(Value(version), "CounterLib");
  EXPECT_EQ(Value(version + "\\0\\win32"), "/opt/qel/libCounter.so");
  EXPECT_EQ(Value(version + "\\FLAGS"), "0");
  // Without a help folder, HELPDIR takes the folder of the registered path.
  EXPECT_EQ(Value(version + "\\HELPDIR"), "/opt/qel") << "the file's folder when no help folder is given";

  for (const auto& [iid, name] : {std::pair{IID_CounterDual, "_Counter"}, std::pair{IID_CounterEvents, "__Counter"}}) {
    const std::string key = "Interface\\" + comrt::ToString(iid);
    SCOPED_TRACE(key);
    EXPECT_EQ(Value(key), name);
    // Both keys name the automation marshaler's class id, {00020424-0000-0000-C000-000000000046}.
    EXPECT_EQ(Value(key + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(Value(key + "\\ProxyStubClsid"), "{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(Value(key + "\\TypeLib"), kLib);
    EXPECT_EQ(Value(key + "\\TypeLib", "Version"), "1.0");
  }
  EXPECT_FALSE(Exists("Interface\\" + comrt::ToString(IID_Plain))) << "not for the automation marshaler";
  EXPECT_FALSE(Exists("Interface\\" + comrt::ToString(CLSID_Counter))) << "a class is no interface";

  // The version and locale are written in hex without leading zeros: 0x1a.0xb becomes "1a.b" and
  // 0x409 becomes "409".
  ASSERT_EQ(Register(0x1a, 0xb, 0x409, u"/x"), S_OK);
  EXPECT_EQ(Value("TypeLib\\" + kLib + "\\1a.b\\409\\win32"), "/x");
  EXPECT_EQ(RegisterTypeLib(nullptr, u"/x", nullptr), E_INVALIDARG);
}

TEST_F(TypeLibRegistrationTest, ServerRegistersItsOwnLibraryWhichLoadsBackFromTheRegistry) {
  void* server = dlopen(TEST_SERVER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(server, nullptr);
  // Looks up the entry by name and calls it as a function taking nothing and returning HRESULT.
  const auto call = [&](const char* entry) { return reinterpret_cast<HRESULT (*)()>(dlsym(server, entry))(); };
  ASSERT_EQ(call("DllRegisterServer"), S_OK);
  EXPECT_EQ(Value("TypeLib\\" + kLib + "\\1.0\\0\\win32"), TEST_SERVER);

  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(LIBID_CounterLib, 1, 0, 0, lib.put()), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_CounterLib);
  lib->ReleaseTLibAttr(attr);
  EXPECT_EQ(lib->GetTypeInfoCount(), 4u);

  ASSERT_EQ(call("DllUnregisterServer"), S_OK);
  EXPECT_FALSE(Exists("TypeLib\\" + kLib));
  EXPECT_FALSE(Exists("Interface\\" + comrt::ToString(IID_CounterDual)));
  // After DllUnregisterServer, the registered path is gone, so the lookup itself fails.
  EXPECT_EQ(LoadRegTypeLib(LIBID_CounterLib, 1, 0, 0, lib.put()), TYPE_E_LIBNOTREGISTERED);
  dlclose(server);
}

TEST_F(TypeLibRegistrationTest, LoadPicksTheVersionAndLocaleAsDocumented) {
  const std::u16string missing = comrt::Utf8ToUtf16(folder_ + "/missing.so");
  // Registered: 1.0, 1.2 and 2.0/409 point at a missing file; 1.3 and 2.0/9 point at the real
  // server. The expected result of each case tells which registration was chosen.
  ASSERT_EQ(Register(1, 0, 0, missing), S_OK);
  ASSERT_EQ(Register(1, 2, 0, missing), S_OK);
  ASSERT_EQ(Register(1, 3, 0, ServerPath()), S_OK);
  ASSERT_EQ(Register(2, 0, 0x409, missing), S_OK);
  ASSERT_EQ(Register(2, 0, 0x9, ServerPath()), S_OK);
  struct Case {
    WORD major, minor;
    LCID lcid;
    bool loads;  // false: found, but pointing at the missing file
    HRESULT not_registered;
  };
  // Locale 0x809 reduces to its primary language 0x09, which is registered. Locale 0x407 reduces
  // to 0x07, and version 2.0 has no neutral entry to fall back to.
  const Case cases[] = {
      {1, 0, 0, false, S_OK},                     // the exact version
      {1, 1, 0, true, S_OK},                      // the highest minor version above: 1.3, not 1.2
      {1, 3, 0x409, true, S_OK},                  // a locale not registered falls back to neutral
      {1, 4, 0, false, TYPE_E_LIBNOTREGISTERED},  // no minor version that high
      {3, 0, 0, false, TYPE_E_LIBNOTREGISTERED},  // no such major version
      {2, 0, 0x409, false, S_OK},                 // the exact locale
      {2, 0, 0x809, true, S_OK},                  // its primary language
      {2, 0, 0x407, false, TYPE_E_LIBNOTREGISTERED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + " lcid " + std::to_string(c.lcid));
    ComPtr<ITypeLib> lib;
    const HRESULT hr = LoadRegTypeLib(LIBID_CounterLib, c.major, c.minor, c.lcid, lib.put());
    // A registration that points at a missing file must fail with something other than
    // TYPE_E_LIBNOTREGISTERED, which shows the lookup itself succeeded.
    if (c.not_registered != S_OK) {
      EXPECT_EQ(hr, c.not_registered);
    } else if (c.loads) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_TRUE(lib);
    } else {
      EXPECT_TRUE(FAILED(hr));
      EXPECT_NE(hr, TYPE_E_LIBNOTREGISTERED);
    }
  }
  EXPECT_EQ(LoadRegTypeLib(LIBID_CounterLib, 1, 0, 0, nullptr), E_POINTER);
}

TEST_F(TypeLibRegistrationTest, UnregisteringRemovesExactlyThatRegistration) {
  // A foreign interface that names this library but version 9.0. Unregistering 1.0 must leave it
  // alone.
  const std::string other = "Interface\\{00000000-0000-0000-0000-0000000000B1}";
  ASSERT_EQ(comrt::WriteRegistryText(HKEY_CLASSES_ROOT, other + "\\TypeLib", nullptr, kLib), ERROR_SUCCESS);
  ASSERT_EQ(comrt::WriteRegistryText(HKEY_CLASSES_ROOT, other + "\\TypeLib", "Version", "9.0"), ERROR_SUCCESS);
  ASSERT_EQ(Register(1, 0, 0, u"/a"), S_OK);
  ASSERT_EQ(Register(1, 0, 0x409, u"/b"), S_OK);
  const std::string version = "TypeLib\\" + kLib + "\\1.0";
  const std::string dual = "Interface\\" + comrt::ToString(IID_CounterDual);

  // Removing locale 409 keeps the neutral 1.0 registration and the interface keys it still refers
  // to.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_CounterLib, 1, 0, 0x409, SYS_WIN32), S_OK);
  EXPECT_FALSE(Exists(version + "\\409"));
  EXPECT_EQ(Value(version + "\\0\\win32"), "/a");
  EXPECT_TRUE(Exists(dual)) << "the neutral registration still uses it";

  // The only remaining registration is under win32, so asking for win64 finds nothing and removes
  // nothing.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_CounterLib, 1, 0, 0, SYS_WIN64), TYPE_E_LIBNOTREGISTERED);
  // Removing the last registration deletes the whole library key and the interface keys whose
  // Version matches.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_CounterLib, 1, 0, 0, SYS_WIN32), S_OK);
  EXPECT_FALSE(Exists("TypeLib\\" + kLib));
  EXPECT_FALSE(Exists(dual));
  EXPECT_FALSE(Exists("Interface\\" + comrt::ToString(IID_CounterEvents)));
  EXPECT_TRUE(Exists(other)) << "another version's interface stays";
  EXPECT_EQ(UnRegisterTypeLib(LIBID_CounterLib, 1, 0, 0, SYS_WIN32), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(TypeLibRegistrationTest, PathsThatAreNoLibraryFileFailAtOnceWithoutReadingThem) {
  const std::string fifo = folder_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string oversized = folder_ + "/oversized.tlb";
  std::ofstream(oversized).put('x');
  std::filesystem::resize_file(oversized, 600ull << 20);  // sparse: no disk, no time
  // A directory, a FIFO with no writer, an endless device and a 600 MiB sparse file. Registration
  // succeeds for each, so only the loads are tested.
  for (const std::string& path : {folder_, fifo, std::string("/dev/zero"), oversized}) {
    const std::u16string file = comrt::Utf8ToUtf16(path);
    ASSERT_EQ(Register(1, 0, 0, file), S_OK);
    // The LoadTypeLib lambda captures file by reference, which stays valid for this iteration.
    const std::pair<const char*, std::function<HRESULT()>> loads[] = {
        {"LoadTypeLib", [&] { return LoadTypeLib(file.c_str(), ComPtr<ITypeLib>().put()); }},
        {"LoadRegTypeLib", [] { return LoadRegTypeLib(LIBID_CounterLib, 1, 0, 0, ComPtr<ITypeLib>().put()); }},
    };
    for (const auto& [name, load] : loads) {
      SCOPED_TRACE(std::string(name) + " " + path);
      // In a child, a load that blocks or reads without end is killed instead of stalling the
      // test.
      const std::optional<Outcome> outcome = InChild(load);
      if (!outcome) {
        ADD_FAILURE() << "no answer: the call crashed, blocked or ran away with memory";
        continue;
      }
      EXPECT_EQ(outcome->hr, TYPE_E_CANTLOADLIBRARY);
      // 32 << 10 KiB is 32 MiB of peak growth, far below the 600 MiB file, so a refused load read
      // no large part of it.
      EXPECT_LT(outcome->grown_kib, 32 << 10);
    }
  }
}

TEST_F(TypeLibRegistrationTest, ReadOnlyRegistryFailsWithErrorInfo) {
  WriteFile("Windows Registry Editor Version 5.00\n\n");
  // Only the registry file's header is present, and making the file read-only makes the first
  // write fail.
  ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
  EXPECT_EQ(Register(1, 0, 0, u"/a"), TYPE_E_REGISTRYACCESS);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  BSTR text = nullptr;
  info->GetDescription(&text);
  EXPECT_NE(comrt::Utf16ToUtf8(text).find("read-only"), std::string::npos) << comrt::Utf16ToUtf8(text);
  SysFreeString(text);
  // A failed registration leaves the file exactly as it was.
  EXPECT_EQ(ReadFile(), "Windows Registry Editor Version 5.00\n\n");
}

}  // namespace
