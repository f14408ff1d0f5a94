#include <cstring>
#include <new>
#include <optional>

#include "com/convert.h"
#include "com/error.h"
#include "com/variant.h"


extern "C" {

void VariantInit(VARIANTARG* pvarg) { std::memset(pvarg, 0, sizeof *pvarg); }

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  const VARTYPE vt = pvarg->vt;
  if (!comrt::IsValidVartype(vt)) return DISP_E_BADVARTYPE;
  if (vt & VT_BYREF) {
    // Nothing owned: the pointer belongs to the caller.
  } else if (vt & VT_ARRAY) {
    const HRESULT hr = SafeArrayDestroy(pvarg->parray);
    if (FAILED(hr)) return hr;
  } else if (const USHORT owns = comrt::RowOf(vt).owns; owns == FADF_BSTR) {
    SysFreeString(pvarg->bstrVal);
  } else if (owns == FADF_DISPATCH || owns == FADF_UNKNOWN) {
    if (pvarg->punkVal) pvarg->punkVal->Release();
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (!comrt::IsValidVartype(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  VARIANT copy = *pvargSrc;
  const VARTYPE vt = pvargSrc->vt;
  if (vt & VT_BYREF) {
    // A reference is copied as a reference.
  } else if (vt & VT_ARRAY) {
    const HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
    if (FAILED(hr)) return hr;
  } else if (const USHORT owns = comrt::RowOf(vt).owns; owns == FADF_BSTR) {
    if (pvargSrc->bstrVal != nullptr &&
        (copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal))) == nullptr)
      return E_OUTOFMEMORY;
  } else if (owns == FADF_DISPATCH || owns == FADF_UNKNOWN) {
    if (copy.punkVal) copy.punkVal->AddRef();
  }
  const HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (pvarDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (!comrt::IsValidVartype(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  const VARIANTARG* source = pvargSrc;
  if (source->vt == (VT_BYREF | VT_VARIANT)) {
    // The variant referred to, and when that holds a reference, the value it
    // refers to. A variant that refers to yet another variant is refused: such a
    // chain may lead back to where it started.
    if (source->pvarVal == nullptr) return E_INVALIDARG;
    source = source->pvarVal;
    if (!comrt::IsValidVartype(source->vt)) return DISP_E_BADVARTYPE;
    if (source->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
  }
  if (!(source->vt & VT_BYREF)) return VariantCopy(pvarDest, source);
  if (source->byref == nullptr) return E_INVALIDARG;
  const VARTYPE vt = source->vt & ~VT_BYREF;
  VARIANT value;
  VariantInit(&value);
  if (vt & VT_ARRAY) {
    value.parray = *source->pparray;
  } else {
    // A DECIMAL lies over vt, which is set after it.
    const comrt::VartypeRow& row = comrt::RowOf(vt);
    if (row.size == 0) return DISP_E_BADVARTYPE;
    std::memcpy(comrt::ValueIn(value, vt), source->byref, row.size);
  }
  value.vt = vt;
  // `value` borrows; VariantCopy makes the owned copy (and handles pvarDest == pvargSrc
  // only through the temporary).
  VARIANT owned;
  VariantInit(&owned);
  const HRESULT hr = VariantCopy(&owned, &value);
  if (FAILED(hr)) return hr;
  const HRESULT cleared = VariantClear(pvarDest);
  if (FAILED(cleared)) {
    VariantClear(&owned);
    return cleared;
  }
  *pvarDest = owned;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT, VARTYPE vt) {
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  // On success the destination has the type asked for, and no variant has
  // VT_VARIANT alone: no value converts to it.
  if (vt == VT_VARIANT) return DISP_E_TYPEMISMATCH;
  try {
    comrt::ChangeType(*pvargDest, *pvarSrc, vt);
    return S_OK;
  } catch (const comrt::Error& e) {
    if (e.number() == comrt::kOverflow) return DISP_E_OVERFLOW;
    if (e.number() == comrt::kTypeMismatch) return DISP_E_TYPEMISMATCH;
    if (e.number() == comrt::kBadVarType) return DISP_E_BADVARTYPE;
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    // Thrown by a client's object queried for an interface.
    return E_FAIL;
  }
}

}  // extern "C"

namespace comrt {

namespace {

void Check(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
  if (hr == DISP_E_BADVARTYPE) ThrowBadVarType();
  if (FAILED(hr)) ThrowTypeMismatch();
}

std::u16string_view TextIn(const VARIANT& v) { return {v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)}; }

// The value of an integer, a Boolean or empty, exactly; nothing for other types.
std::optional<Whole> ExactWhole(const VARIANT& v) {
  const VartypeRow& row = RowOf(v.vt);
  switch (row.conversion) {
    case Conversion::kEmpty:
      return Whole{};
    case Conversion::kSigned:
    case Conversion::kBoolean:
    case Conversion::kUnsigned: {
      // The value's bytes at the top of 64 bits, the union's others shifted out.
      const unsigned unused = 64 - 8 * row.size;
      const uint64_t bits = v.ullVal << unused;
      if (row.conversion == Conversion::kUnsigned) return UnsignedWhole(bits >> unused);
      return SignedWhole(static_cast<int64_t>(bits) >> unused);
    }
    default:
      return std::nullopt;
  }
}

double NumberOf(const VARIANT& v) {
  switch (RowOf(v.vt).conversion) {
    case Conversion::kSingle:
      return v.fltVal;
    case Conversion::kDouble:
    case Conversion::kDate:
      return v.dblVal;
    case Conversion::kCurrency:
      return FromCurrency(v.cyVal.int64);
    case Conversion::kText:
      return ParseNumber(TextIn(v));
    default: {
      const std::optional<Whole> whole = ExactWhole(v);
      if (!whole) ThrowTypeMismatch();
      return ToDouble(*whole);
    }
  }
}

// The value as a whole number: exactly from an integer, a currency or the digits
// of a text, otherwise rounded from its number.
Whole WholeIn(const VARIANT& v) {
  if (const std::optional<Whole> whole = ExactWhole(v)) return *whole;
  const Conversion conversion = RowOf(v.vt).conversion;
  if (conversion == Conversion::kCurrency) return WholeOfCurrency(v.cyVal.int64);
  if (conversion == Conversion::kText) return ParseWhole(TextIn(v));
  return WholeOf(NumberOf(v));
}

float SingleOf(const VARIANT& v) {
  // An integer straight from its exact value: through a double one of 64 bits
  // would be rounded twice.
  if (const std::optional<Whole> whole = ExactWhole(v)) return ToSingle(*whole);
  return ToSingle(NumberOf(v));
}

int64_t CurrencyOf(const VARIANT& v) {
  if (const std::optional<Whole> whole = ExactWhole(v)) return ToCurrency(*whole);
  if (RowOf(v.vt).conversion == Conversion::kText) return ParseCurrency(TextIn(v));
  return ToCurrency(NumberOf(v));
}

bool BooleanOf(const VARIANT& v) {
  if (RowOf(v.vt).conversion == Conversion::kText) return ParseBoolean(TextIn(v));
  return NumberOf(v) != 0.0;
}

std::u16string TextOf(const VARIANT& v) {
  switch (RowOf(v.vt).conversion) {
    case Conversion::kEmpty:
      return u"";
    case Conversion::kText:
      return std::u16string(TextIn(v));
    case Conversion::kBoolean:
      return v.boolVal ? u"True" : u"False";
    case Conversion::kSingle:
      return Utf8ToUtf16(FormatNumber(v.fltVal, true));
    case Conversion::kDouble:
      return Utf8ToUtf16(FormatNumber(v.dblVal, false));
    case Conversion::kCurrency:
      return Utf8ToUtf16(FormatCurrency(v.cyVal.int64));
    case Conversion::kDate:
      // A date's text is a calendar date, which this runtime does not write.
      ThrowTypeMismatch();
    default: {
      const std::optional<Whole> whole = ExactWhole(v);
      if (!whole) ThrowTypeMismatch();
      return Utf8ToUtf16(FormatWhole(*whole));
    }
  }
}

// `value` converted to the type of `row`, into `out`, which is empty.
void Convert(VARIANT& out, const VARIANT& value, const VartypeRow& row) {
  switch (row.conversion) {
    case Conversion::kSigned:
    case Conversion::kUnsigned: {
      // The integer's bytes, and zeros in the rest of the union.
      const uint64_t bits = IntegerBits(WholeIn(value), row.size, row.conversion == Conversion::kSigned);
      out.ullVal = bits & (~uint64_t{0} >> (64 - 8 * row.size));
      break;
    }
    case Conversion::kSingle:
      out.fltVal = SingleOf(value);
      break;
    case Conversion::kDouble:
      out.dblVal = NumberOf(value);
      break;
    case Conversion::kCurrency:
      out.cyVal.int64 = CurrencyOf(value);
      break;
    case Conversion::kDate:
      // Text is read as a number, not as a calendar date.
      if (RowOf(value.vt).conversion == Conversion::kText) ThrowTypeMismatch();
      out.date = ToDate(NumberOf(value));
      break;
    case Conversion::kBoolean:
      out.boolVal = BooleanOf(value) ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case Conversion::kText:
      out.bstrVal = AllocBstr(TextOf(value));
      break;
    case Conversion::kInterface:
      if (RowOf(value.vt).conversion != Conversion::kInterface) ThrowTypeMismatch();
      if (value.punkVal == nullptr) {
        out.punkVal = nullptr;
      } else {
        const IID& iid = row.owns == FADF_DISPATCH ? IID_IDispatch : IID_IUnknown;
        Check(value.punkVal->QueryInterface(iid, reinterpret_cast<void**>(&out.punkVal)));
      }
      break;
    default:
      ThrowTypeMismatch();
  }
}

}  // namespace

void ChangeType(VARIANT& dest, const VARIANT& source, VARTYPE vt) {
  if ((vt & VT_BYREF) || (vt != VT_VARIANT && !IsValidVartype(vt))) ThrowBadVarType();
  // A value that owns nothing is read where it is; any other through an owned
  // copy, which also follows a reference.
  const bool inPlace = IsValidVartype(source.vt) && !(source.vt & VT_BYREF) && !HoldsResources(source.vt);
  Variant copy;
  if (!inPlace) Check(VariantCopyInd(&copy, &source));
  const VARIANT& value = inPlace ? source : copy;
  Variant out;
  if (vt == VT_VARIANT || vt == value.vt) {
    if (inPlace) {
      static_cast<VARIANT&>(out) = source;
    } else {
      out = std::move(copy);
    }
  } else if ((vt & VT_ARRAY) || (value.vt & VT_ARRAY)) {
    ThrowTypeMismatch();
  } else {
    Convert(out, value, RowOf(vt));
    out.vt = vt;
  }
  Check(VariantClear(&dest));
  out.Detach(&dest);
}

namespace {
// The value of `v` changed to `vt`, read from where that type lies, as the C++
// type of its size.
template <VARTYPE vt, class T>
T Converted(const VARIANT& v) {
  static_assert(RowOf(vt).size == sizeof(T));
  Variant r;
  ChangeType(r, v, vt);
  T value;
  std::memcpy(&value, ValueIn(r, vt), sizeof value);
  return value;
}
}  // namespace

double ToDouble(const VARIANT& v) { return Converted<VT_R8, double>(v); }
float ToSingle(const VARIANT& v) { return Converted<VT_R4, float>(v); }
int32_t ToInt32(const VARIANT& v) { return Converted<VT_I4, int32_t>(v); }
int16_t ToInt16(const VARIANT& v) { return Converted<VT_I2, int16_t>(v); }
uint8_t ToUInt8(const VARIANT& v) { return Converted<VT_UI1, uint8_t>(v); }
VARIANT_BOOL ToBool(const VARIANT& v) { return Converted<VT_BOOL, VARIANT_BOOL>(v); }
std::u16string ToText(const VARIANT& v) {
  Variant r;
  ChangeType(r, v, VT_BSTR);
  return std::u16string(Bstr::Adopt(std::exchange(r.bstrVal, nullptr)).view());
}

BSTR AllocBstr(std::u16string_view text) {
  BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (s == nullptr) throw std::bad_alloc();
  return s;
}
BSTR AllocBstr(std::string_view utf8) { return AllocBstr(std::u16string_view(Utf8ToUtf16(utf8))); }

Bstr::Bstr(std::string_view utf8) : s_(AllocBstr(utf8)) {}
Bstr::Bstr(std::u16string_view text) : s_(AllocBstr(text)) {}

Variant::Variant(IDispatch* p) : Variant() {
  vt = VT_DISPATCH;
  pdispVal = p;
  if (p) p->AddRef();
}

Variant::Variant(const VARIANT& other) : Variant() {
  const HRESULT hr = VariantCopy(this, &other);
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    VariantClear(this);
    static_cast<VARIANT&>(*this) = other;
    VariantInit(&other);
  }
  return *this;
}

Variant Variant::Adopt(VARIANT& v) {
  Variant result;
  static_cast<VARIANT&>(result) = v;
  VariantInit(&v);
  return result;
}

void Variant::Detach(VARIANT* out) {
  *out = *this;
  VariantInit(this);
}

}  // namespace comrt
