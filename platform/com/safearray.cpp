/*
 * Implements the SafeArray C API on blocks from calloc. NewArray lays out the header and
 * descriptor in one block and the data in another. OffsetOf maps indices to a byte offset, while
 * CopyElement and ClearElement apply the ownership rule that the fFeatures flags select: BSTR,
 * VARIANT, interface or plain bytes. Create reverses the caller's bounds into descriptor order,
 * and Destroy clears the owning elements before freeing both blocks, refusing while the lock count
 * is above zero. The comrt helpers at the end read one element of a one-dimensional array held in
 * a VARIANT, throwing on errors.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "com/error.h"
#include "com/oleauto.h"
#include "com/variant.h"

// An array the runtime makes is one block: 16 bytes of header whose last four hold
// the element type (read by SafeArrayGetVartype), then the descriptor with its
// bounds. The data is a second block. The descriptor keeps the bounds in reverse
// order of dimensions: rgsabound[cDims - 1] is dimension 1.
namespace {

// StoredVartype reads the four bytes just before the descriptor, and Destroy subtracts this value
// to reach the block's start, so both depend on it.
constexpr size_t kHeader = 16;
// Elements of these kinds own something and must be copied and cleared one by one.
constexpr USHORT kTypeFlags = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;
// Destroy still clears the elements of such arrays but leaves their blocks to whoever made them.
constexpr USHORT kNotOurs = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
// Largest data block in bytes, 2^31 - 1.
constexpr uint64_t kMaxBytes = 0x7FFFFFFF;

// Meaningful only when FADF_HAVEVARTYPE is set, as on every array NewArray makes;
// SafeArrayGetVartype checks that flag before reading it.
VARTYPE& StoredVartype(SAFEARRAY* psa) { return *reinterpret_cast<VARTYPE*>(reinterpret_cast<char*>(psa) - 4); }

uint64_t ElementCount(const SAFEARRAY* psa) {
  uint64_t n = 1;
  // The product of all dimensions, so any empty dimension gives 0; for example, 3 by 4 gives 12.
  for (USHORT d = 0; d < psa->cDims; ++d) n *= psa->rgsabound[d].cElements;
  return n;
}

SAFEARRAY* NewArray(VARTYPE vt, ULONG elementSize, USHORT typeFlags, UINT cDims, const SAFEARRAYBOUND* descriptorBounds) {
  // cDims must fit the descriptor's USHORT field.
  if (cDims == 0 || cDims > 0xFFFF || elementSize == 0) return nullptr;
  uint64_t bytes = elementSize;
  for (UINT d = 0; d < cDims; ++d) {
    bytes *= descriptorBounds[d].cElements;
    // The limit is checked after each multiply, and each factor is below 2^32 while the running
    // total stays below 2^31, so the uint64 product cannot overflow. For example, 8-byte elements
    // in 1000 by 1000 need 8,000,000 bytes.
    if (bytes > kMaxBytes) return nullptr;
  }
  // SAFEARRAY already holds one bound, so only the extra ones are added.
  const size_t descriptorSize = sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  // calloc leaves cLocks and the header zero.
  auto* block = static_cast<char*>(std::calloc(1, kHeader + descriptorSize));
  if (block == nullptr) return nullptr;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHeader);
  // An array with no elements still gets a one-byte block, so pvData is never null for arrays made
  // here, which GetElement, PutElement and Copy require.
  void* data = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (data == nullptr) {
    std::free(block);
    return nullptr;
  }
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | typeFlags);
  psa->cbElements = elementSize;
  psa->pvData = data;
  // The bounds are copied as given, already in descriptor order.
  std::memcpy(psa->rgsabound, descriptorBounds, cDims * sizeof(SAFEARRAYBOUND));
  StoredVartype(psa) = vt;
  return psa;
}

// Byte offset of the element at rgIndices (rgIndices[0] for dimension 1, which
// varies fastest), or -1 when an index lies outside its bounds.
int64_t OffsetOf(const SAFEARRAY* psa, const LONG* rgIndices) {
  int64_t offset = 0;
  int64_t stride = 1;
  for (USHORT k = 0; k < psa->cDims; ++k) {
    // Index k pairs with bound cDims - 1 - k. For example, dimension 1 {3 elements, lb 0} and
    // dimension 2 {4, lb 1} with indices {2, 3}: 2*1 + (3-1)*3 = 8 elements, which is then scaled
    // by cbElements.
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - k];
    // The subtraction is done in 64 bits, so extreme bounds cannot overflow.
    const int64_t i = static_cast<int64_t>(rgIndices[k]) - b.lLbound;
    if (i < 0 || i >= static_cast<int64_t>(b.cElements)) return -1;
    offset += i * stride;
    stride *= b.cElements;
  }
  return offset * psa->cbElements;
}

// Copies one element into uninitialised storage with the array's ownership rules.
HRESULT CopyElement(USHORT features, void* to, const void* from, ULONG size) {
  if (features & FADF_BSTR) {
    const BSTR s = *static_cast<const BSTR*>(from);
    BSTR copy = nullptr;
    // A null BSTR copies as null. When allocation fails, the destination is left unwritten.
    if (s != nullptr && (copy = SysAllocStringLen(s, SysStringLen(s))) == nullptr) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(to) = copy;
  } else if (features & FADF_VARIANT) {
    // VariantCopy clears its destination first, so uninitialised storage must be made empty before
    // the copy.
    VariantInit(static_cast<VARIANT*>(to));
    return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
  } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p = *static_cast<IUnknown* const*>(from);
    // The copy holds a reference of its own.
    if (p) p->AddRef();
    *static_cast<IUnknown**>(to) = p;
  } else {
    std::memcpy(to, from, size);
  }
  return S_OK;
}

// Owned values are released and then nulled, so a second clear does nothing; plain elements are
// left as they are.
void ClearElement(USHORT features, void* at) {
  if (features & FADF_BSTR) {
    SysFreeString(*static_cast<BSTR*>(at));
    *static_cast<BSTR*>(at) = nullptr;
  } else if (features & FADF_VARIANT) {
    VariantClear(static_cast<VARIANT*>(at));
  } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    if (auto* p = *static_cast<IUnknown**>(at)) p->Release();
    *static_cast<IUnknown**>(at) = nullptr;
  }
}

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (rgsabound == nullptr || cDims == 0 || cDims > 0xFFFF) return nullptr;
  SAFEARRAYBOUND* reversed = static_cast<SAFEARRAYBOUND*>(std::malloc(cDims * sizeof(SAFEARRAYBOUND)));
  if (reversed == nullptr) return nullptr;
  // The caller gives dimension 1 first, and the descriptor keeps it last.
  for (UINT d = 0; d < cDims; ++d) reversed[cDims - 1 - d] = rgsabound[d];
  // An element size of 0 for an unsupported vt makes NewArray return null.
  SAFEARRAY* psa = NewArray(vt, comrt::SafeArrayElementSize(vt), comrt::RowOf(vt).owns, cDims, reversed);
  std::free(reversed);
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (psa == nullptr) return S_OK;
  // A locked array has pointers handed out, so it is not freed.
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  if (psa->fFeatures & kTypeFlags && psa->pvData != nullptr) {
    const uint64_t n = ElementCount(psa);
    for (uint64_t i = 0; i < n; ++i) ClearElement(psa->fFeatures, static_cast<char*>(psa->pvData) + i * psa->cbElements);
  }
  // The elements are cleared, but the blocks stay with their maker.
  if (psa->fFeatures & kNotOurs) return S_OK;
  std::free(psa->pvData);
  // The block starts kHeader bytes before the descriptor.
  std::free(reinterpret_cast<char*>(psa) - kHeader);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa == nullptr ? 0 : psa->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa == nullptr ? 0 : psa->cbElements; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (psa == nullptr || pvt == nullptr) return E_INVALIDARG;
  if (psa->fFeatures & FADF_HAVEVARTYPE) {
    *pvt = StoredVartype(psa);
  } else if (psa->fFeatures & FADF_BSTR) {
    *pvt = VT_BSTR;
  } else if (psa->fFeatures & FADF_VARIANT) {
    *pvt = VT_VARIANT;
  } else if (psa->fFeatures & FADF_DISPATCH) {
    *pvt = VT_DISPATCH;
  } else if (psa->fFeatures & FADF_UNKNOWN) {
    *pvt = VT_UNKNOWN;
  } else {
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (psa == nullptr || plLbound == nullptr) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (psa == nullptr || plUbound == nullptr) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  // cLocks is 16 bits wide, so the count stops at its maximum.
  if (psa->cLocks == 0xFFFF) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (psa == nullptr) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
  // Access counts as a lock, so Destroy is refused until SafeArrayUnaccessData.
  const HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (psa == nullptr || rgIndices == nullptr || pv == nullptr || psa->pvData == nullptr) return E_INVALIDARG;
  const int64_t offset = OffsetOf(psa, rgIndices);
  if (offset < 0) return DISP_E_BADINDEX;
  const void* at = static_cast<char*>(psa->pvData) + offset;
  // As VariantCopy does: the caller's variant is cleared first, so it must be initialised.
  if (psa->fFeatures & FADF_VARIANT) return VariantCopy(static_cast<VARIANT*>(pv), static_cast<const VARIANT*>(at));
  // For BSTR and interface arrays, pv receives a new string or reference that the caller must
  // release.
  return CopyElement(psa->fFeatures, pv, at, psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (psa == nullptr || rgIndices == nullptr || psa->pvData == nullptr) return E_INVALIDARG;
  const int64_t offset = OffsetOf(psa, rgIndices);
  if (offset < 0) return DISP_E_BADINDEX;
  void* at = static_cast<char*>(psa->pvData) + offset;
  // A BSTR or an interface is passed as itself, everything else by address.
  const bool pointerValue = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
  // Only pointer-valued elements may be null.
  if (pv == nullptr && !pointerValue) return E_INVALIDARG;
  // An element that owns nothing goes straight in, whatever size a descriptor a
  // client filled in itself gives it; one that owns is at most a VARIANT.
  if (!(psa->fFeatures & kTypeFlags)) {
    // memmove allows pv to point into the array itself.
    std::memmove(at, pv, psa->cbElements);
    return S_OK;
  }
  // The new value is built before the old one is cleared, so a failed copy leaves the element
  // unchanged.
  alignas(VARIANT) unsigned char copy[sizeof(VARIANT)];
  if (psa->cbElements > sizeof copy) return E_INVALIDARG;
  // For a pointer value, the address of pv is passed so CopyElement reads the pointer itself.
  const HRESULT hr = CopyElement(psa->fFeatures, copy, pointerValue ? static_cast<const void*>(&pv) : pv, psa->cbElements);
  if (FAILED(hr)) return hr;
  ClearElement(psa->fFeatures, at);
  // The byte copy moves ownership from copy into the array, so copy is not cleared.
  std::memcpy(at, copy, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (ppsaOut == nullptr) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (psa == nullptr) return S_OK;
  // A descriptor a client filled in itself may have no data or no dimensions.
  if (psa->cDims == 0 || (psa->pvData == nullptr && ElementCount(psa) > 0)) return E_INVALIDARG;
  VARTYPE vt = VT_EMPTY;
  // When no type can be derived, vt stays VT_EMPTY and the copy records that.
  SafeArrayGetVartype(psa, &vt);
  // Only the ownership flags carry over, so Destroy frees the copy's blocks even when the source
  // was static, auto or embedded.
  SAFEARRAY* copy = NewArray(vt, psa->cbElements, psa->fFeatures & kTypeFlags, psa->cDims, psa->rgsabound);
  if (copy == nullptr) return E_OUTOFMEMORY;
  const uint64_t n = ElementCount(psa);
  for (uint64_t i = 0; i < n; ++i) {
    const HRESULT hr = CopyElement(psa->fFeatures, static_cast<char*>(copy->pvData) + i * psa->cbElements,
                                   static_cast<char*>(psa->pvData) + i * psa->cbElements, psa->cbElements);
    // NewArray zeroed the data, so elements not yet copied hold nulls that Destroy clears
    // harmlessly.
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

}  // extern "C"

namespace comrt {

SAFEARRAY* SafeArrayWithElement(const VARIANT& v, LONG index) {
  // Only array variants held by value are accepted.
  if (!(v.vt & VT_ARRAY) || (v.vt & VT_BYREF)) ThrowTypeMismatch();
  SAFEARRAY* array = v.parray;
  if (array == nullptr || array->cDims != 1) ThrowSubscriptOutOfRange();
  const SAFEARRAYBOUND& bound = array->rgsabound[0];
  // The offset is computed in 64 bits so that index - lLbound cannot overflow.
  if (index < bound.lLbound || static_cast<int64_t>(index) - bound.lLbound >= bound.cElements) {
    ThrowSubscriptOutOfRange();
  }
  return array;
}

Variant SafeArrayElement(const VARIANT& v, LONG index) {
  SAFEARRAY* array = SafeArrayWithElement(v, index);
  const VARTYPE vt = v.vt & VT_TYPEMASK;
  const ULONG size = SafeArrayElementSize(vt);
  // The variant's element type must match the array's element size, so the element is read with
  // the right width.
  if (size == 0 || array->cbElements != size) ThrowTypeMismatch();
  Variant element;
  const HRESULT hr = SafeArrayGetElement(array, &index, ValueIn(element, vt));
  // Out of memory becomes bad_alloc, and any other failure becomes a subscript error.
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(hr)) ThrowSubscriptOutOfRange();
  // For VT_VARIANT, VariantCopy already gave element the stored variant's own type.
  if (vt != VT_VARIANT) element.vt = vt;
  return element;
}

}  // namespace comrt
