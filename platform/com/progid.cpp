// Programmatic identifiers, through HKEY_CLASSES_ROOT.
#include <cstring>

#include "com/activation.h"
#include "com/boundary.h"
#include "com/registry.h"

// Looks up HKEY_CLASSES_ROOT\<progid>\CLSID and parses its text as a GUID. The lambda writes
// *lpclsid only after the parse succeeds, so it is left untouched on any failure the lambda
// returns.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  if (lpszProgID == nullptr || lpclsid == nullptr) return E_INVALIDARG;
  return comrt::Boundary("CLSIDFromProgID", GUID_NULL, [&] {
    const std::string progid = comrt::Utf16ToUtf8(lpszProgID);
    std::string text;
    // An empty ProgID, a CLSID value that cannot be read, and text that is not a GUID all give
    // CO_E_CLASSSTRING.
    if (progid.empty() ||
        comrt::ReadRegistryText(HKEY_CLASSES_ROOT, progid + "\\CLSID", nullptr, text) != ERROR_SUCCESS) {
      return CO_E_CLASSSTRING;
    }
    CLSID clsid{};
    if (!comrt::TryParseGuid(text, clsid)) return CO_E_CLASSSTRING;
    *lpclsid = clsid;
    return S_OK;
  });
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (lplpszProgID == nullptr) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  // The out pointer was set to null before this call, so every failure the lambda returns leaves
  // it null.
  return comrt::Boundary("ProgIDFromCLSID", GUID_NULL, [&] {
    std::string text;
    const LSTATUS status =
        comrt::ReadRegistryText(HKEY_CLASSES_ROOT, "CLSID\\" + comrt::ToString(clsid) + "\\ProgID", nullptr, text);
    // A missing ProgID value and an empty one both mean the class is not registered. Any other
    // read error becomes REGDB_E_READREGDB.
    if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && text.empty())) return REGDB_E_CLASSNOTREG;
    if (status != ERROR_SUCCESS) return REGDB_E_READREGDB;
    const std::u16string progid = comrt::Utf8ToUtf16(text);
    // The buffer comes from the COM task allocator and holds size + 1 units, so the terminating
    // zero is copied as well.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((progid.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, progid.c_str(), (progid.size() + 1) * sizeof(OLECHAR));
    *lplpszProgID = copy;
    return S_OK;
  });
}
