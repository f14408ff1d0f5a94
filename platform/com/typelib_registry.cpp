// Type libraries in the registry, as the documented functions keep them:
//   HKCR\TypeLib\{libid}\<major>.<minor>            default: the library's name
//     ...\<lcid>\win32 (win16, mac, win64)           default: the file's full path
//     ...\FLAGS                                      default: the library flags, decimal
//     ...\HELPDIR                                    default: the help folder
//   HKCR\Interface\{iid}                             default: the interface's name
//     ...\ProxyStubClsid32, ...\ProxyStubClsid       the automation marshaler
//     ...\TypeLib                                    default: {libid}; "Version": <major>.<minor>
// Versions are written in hexadecimal, the locale in hexadecimal as well.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "com/boundary.h"
#include "com/oleauto.h"
#include "com/ptr.h"
#include "com/registry.h"

namespace {

// The marshaler of dual and dispatch interfaces described by a type library.
constexpr const char* kAutomationMarshaler = "{00020424-0000-0000-C000-000000000046}";

// Lowercase hexadecimal with no prefix; for example, 0x409 gives "409" and version 10 gives "a".
// Sixteen characters hold all eight digits of any 32-bit value.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// For example, version 1.10 gives "TypeLib\{libid}\1.a".
std::string VersionKey(const GUID& libid, WORD major, WORD minor) {
  return "TypeLib\\" + comrt::ToString(libid) + "\\" + Hex(major) + "." + Hex(minor);
}

// Any value outside the four known kinds is filed under win32.
const char* SysKindName(SYSKIND kind) {
  switch (kind) {
    case SYS_WIN16: return "win16";
    case SYS_WIN32: return "win32";
    case SYS_MAC: return "mac";
    case SYS_WIN64: return "win64";
  }
  return "win32";
}

// A null BSTR is read as an empty string.
std::string Utf8(BSTR text) { return comrt::Utf16ToUtf8(text ? text : u""); }

// A missing key gives an empty list. Enumeration stops at the first failing index, including a
// name longer than the buffer, so no key after it is listed.
std::vector<std::string> Subkeys(const std::string& key) {
  std::vector<std::string> names;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(handle);
  return names;
}

// Removes the key and all it holds; a missing key is no failure.
bool RemoveTree(const std::string& key) {
  const LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// Compares ASCII letters without regard to case, as registry key names are compared.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// TYPE_E_REGISTRYACCESS, with the registry's own account of the failure as error info.
HRESULT RegistryAccessFailed() {
  const std::string why = comrt::RegistryLastError();
  comrt::SetErrorInfoFor("Type library registration",
                         "Cannot change the type library's registration" + (why.empty() ? "" : ": " + why));
  return TYPE_E_REGISTRYACCESS;
}

// After the first failed write, the remaining writes are skipped and ok stays false, so the caller
// checks once at the end.
struct Writer {
  bool ok = true;
  void operator()(const std::string& key, const char* value, const std::string& text) {
    if (ok) ok = comrt::WriteRegistryText(HKEY_CLASSES_ROOT, key, value, text) == ERROR_SUCCESS;
  }
};

// Records the library under TypeLib and its automation interfaces under Interface,
// in one registry transaction.
HRESULT Register(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  TLIBATTR* attr = nullptr;
  if (HRESULT hr = ptlib->GetLibAttr(&attr); FAILED(hr)) return hr;
  // The attributes are copied out before being released, because the library frees the original.
  const TLIBATTR lib = *attr;
  ptlib->ReleaseTLibAttr(attr);
  BSTR name = nullptr;
  // The result is not checked: on failure, name stays null and the default value is written as an
  // empty string.
  ptlib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
  const std::string library_name = Utf8(name);
  SysFreeString(name);

  const std::string path = comrt::Utf16ToUtf8(szFullPath);
  // Without a help folder, the folder that holds the library file is used.
  const std::string help = szHelpDir ? comrt::Utf16ToUtf8(szHelpDir) : std::filesystem::path(path).parent_path().string();
  const std::string version = VersionKey(lib.guid, lib.wMajorVerNum, lib.wMinorVerNum);
  comrt::RegistryTransaction transaction;
  if (transaction.status() != ERROR_SUCCESS) return RegistryAccessFailed();
  Writer write;
  write(version, nullptr, library_name);
  // For example, lcid 0x409 on win32 gives "<version>\409\win32", holding the file path that
  // LoadRegTypeLib reads back.
  write(version + "\\" + Hex(lib.lcid) + "\\" + SysKindName(lib.syskind), nullptr, path);
  // The flags are written in decimal, unlike the versions and locale.
  write(version + "\\FLAGS", nullptr, std::to_string(lib.wLibFlags));
  write(version + "\\HELPDIR", nullptr, help);

  const std::string libid = comrt::ToString(lib.guid);
  const std::string version_text = Hex(lib.wMajorVerNum) + "." + Hex(lib.wMinorVerNum);
  // A type whose info or attributes cannot be read is skipped. The loop ends as soon as any write
  // has failed.
  for (UINT i = 0, n = ptlib->GetTypeInfoCount(); i < n && write.ok; ++i) {
    comrt::ComPtr<ITypeInfo> info;
    if (FAILED(ptlib->GetTypeInfo(i, info.put()))) continue;
    TYPEATTR* type = nullptr;
    if (FAILED(info->GetTypeAttr(&type))) continue;
    // The TypeInfo of this runtime reports a dual in its dispatch view, so duals qualify through
    // the TKIND_DISPATCH test.
    const bool marshaled = type->typekind == TKIND_DISPATCH ||
                           (type->typekind == TKIND_INTERFACE &&
                            (type->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0);
    const std::string key = "Interface\\" + comrt::ToString(type->guid);
    info->ReleaseTypeAttr(type);
    if (!marshaled) continue;
    BSTR type_name = nullptr;
    ptlib->GetDocumentation(static_cast<INT>(i), &type_name, nullptr, nullptr, nullptr);
    write(key, nullptr, Utf8(type_name));
    SysFreeString(type_name);
    write(key + "\\ProxyStubClsid", nullptr, kAutomationMarshaler);
    write(key + "\\ProxyStubClsid32", nullptr, kAutomationMarshaler);
    write(key + "\\TypeLib", nullptr, libid);
    write(key + "\\TypeLib", "Version", version_text);
  }
  // Nothing is committed unless every write succeeded.
  if (!write.ok || transaction.Commit() != ERROR_SUCCESS) return RegistryAccessFailed();
  return S_OK;
}

}  // namespace

extern "C" HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
  return comrt::Boundary("RegisterTypeLib", GUID_NULL, [&] { return Register(ptlib, szFullPath, szHelpDir); });
}

namespace {

// A version, locale and system are registered when their path value can be read.
bool Registered(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  std::string path;
  return comrt::ReadRegistryText(HKEY_CLASSES_ROOT,
                                 VersionKey(libID, wVerMajor, wVerMinor) + "\\" + Hex(lcid) + "\\" + SysKindName(syskind),
                                 nullptr, path) == ERROR_SUCCESS;
}

HRESULT RemoveRegistration(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  if (!Registered(libID, wVerMajor, wVerMinor, lcid, syskind)) return TYPE_E_LIBNOTREGISTERED;
  const std::string version = VersionKey(libID, wVerMajor, wVerMinor);
  // Only that locale and system go; the version and its interfaces stay while
  // another registration of the version remains.
  const std::string locale = version + "\\" + Hex(lcid);
  // The locale key is removed as well once it has no system left under it.
  if (!RemoveTree(locale + "\\" + SysKindName(syskind))) return RegistryAccessFailed();
  if (Subkeys(locale).empty() && !RemoveTree(locale)) return RegistryAccessFailed();
  for (const std::string& name : Subkeys(version)) {
    // Any subkey other than FLAGS and HELPDIR is another locale of this version. The version and
    // its interfaces are then kept and the removal ends with success.
    if (!SameName(name, "FLAGS") && !SameName(name, "HELPDIR")) return S_OK;
  }
  // The interfaces this version of the library recorded, found by their TypeLib entries.
  const std::string libid = comrt::ToString(libID);
  const std::string version_text = Hex(wVerMajor) + "." + Hex(wVerMinor);
  // Each registered interface is checked. Only those whose TypeLib value parses to this libid and
  // whose Version text equals exactly the one Register writes are removed.
  for (const std::string& iid : Subkeys("Interface")) {
    const std::string key = "Interface\\" + iid;
    std::string owner, owner_version;
    if (comrt::ReadRegistryText(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, owner) != ERROR_SUCCESS) continue;
    comrt::ReadRegistryText(HKEY_CLASSES_ROOT, key + "\\TypeLib", "Version", owner_version);
    GUID owner_id{};
    if (!comrt::TryParseGuid(owner, owner_id) || !(owner_id == libID) || owner_version != version_text) continue;
    if (!RemoveTree(key)) return RegistryAccessFailed();
  }
  if (!RemoveTree(version)) return RegistryAccessFailed();
  const std::string library = "TypeLib\\" + libid;
  // The library's key goes once no version of it remains.
  if (Subkeys(library).empty() && !RemoveTree(library)) return RegistryAccessFailed();
  return S_OK;
}

}  // namespace

// The removals run inside one registry transaction and are committed only when all of them
// succeeded; a failure returns before the commit.
extern "C" HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
  return comrt::Boundary("UnRegisterTypeLib", GUID_NULL, [&] {
    if (!Registered(libID, wVerMajor, wVerMinor, lcid, syskind)) return TYPE_E_LIBNOTREGISTERED;
    comrt::RegistryTransaction transaction;
    if (transaction.status() != ERROR_SUCCESS) return RegistryAccessFailed();
    const HRESULT hr = RemoveRegistration(libID, wVerMajor, wVerMinor, lcid, syskind);
    if (FAILED(hr)) return hr;
    return transaction.Commit() == ERROR_SUCCESS ? S_OK : RegistryAccessFailed();
  });
}

extern "C" HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_POINTER;
  *pptlib = nullptr;
  return comrt::Boundary("LoadRegTypeLib", GUID_NULL, [&] {
    // The highest registered minor version at or above the one asked for, of the same major.
    const std::string library = "TypeLib\\" + comrt::ToString(rguid);
    std::string chosen;
    unsigned best_minor = 0;
    for (const std::string& name : Subkeys(library)) {
      unsigned major = 0, minor = 0;
      char end = 0;
      // The count is 2 only when nothing follows the minor number. "1.a" parses as 1.10, while
      // "1.0x" gives 3 and is skipped.
      if (std::sscanf(name.c_str(), "%x.%x%c", &major, &minor, &end) != 2) continue;
      // For example, asking for 1.2 with subkeys 1.3 then 1.5 picks 1.3 first, then replaces it
      // with 1.5 as the higher minor.
      if (major != wVerMajor || minor < wVerMinor || (!chosen.empty() && minor <= best_minor)) continue;
      chosen = library + "\\" + name;
      best_minor = minor;
      if (minor == wVerMinor) break;  // the exact version wins over higher minor ones
    }
    if (chosen.empty()) return TYPE_E_LIBNOTREGISTERED;
    // The locale is tried as given, then its low ten bits (its primary language), then 0. For
    // example, 0x409 gives the keys "409", "9" and "0".
    for (LCID locale : {lcid, static_cast<LCID>(lcid & 0x3FF), LCID{0}}) {
      // The first system found in this order is loaded; a mac entry is never tried here.
      for (const char* kind : {"win32", "win64", "win16"}) {
        std::string path;
        if (comrt::ReadRegistryText(HKEY_CLASSES_ROOT, chosen + "\\" + Hex(locale) + "\\" + kind, nullptr, path) !=
            ERROR_SUCCESS) {
          continue;
        }
        // LoadTypeLib accepts either a server file carrying a TYPELIB resource or a serialized
        // library, so the registered path may be either.
        return LoadTypeLib(comrt::Utf8ToUtf16(path).c_str(), pptlib);
      }
    }
    return TYPE_E_LIBNOTREGISTERED;
  });
}
