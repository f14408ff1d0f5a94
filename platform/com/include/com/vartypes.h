// What each type a VARIANT may hold is, one row a type: in which forms it is
// valid, the size of its value, what it owns, where its value lies and how it
// converts. Validity, clearing and copying, array elements, reading and writing a
// value and the conversions all read this table, so a new type is one row.
#pragma once
#include <array>
#include <cstdint>

#include "com/types.h"

namespace comrt {

// The forms in which a type is valid: alone, by reference (VT_BYREF), as an
// array (VT_ARRAY).
enum VartypeForm : uint8_t {
  kAlone = 1,
  kByRef = 2,
  kInArray = 4,
  kEveryForm = kAlone | kByRef | kInArray,
};

// Which conversions a type takes, to it and from it; each kind is one C++ type
// at the union.
enum class Conversion : uint8_t {
  kNone,      // none but to itself
  kEmpty,     // nothing: zero, or the empty text; none to it
  kSigned,    // a two's complement integer of its size
  kUnsigned,  // an unsigned integer of its size
  kBoolean,   // VARIANT_BOOL; as a number 0 or -1
  kSingle,    // float
  kDouble,    // double
  kCurrency,  // CY
  kDate,      // DATE, a double of days
  kText,      // BSTR
  kInterface, // IUnknown* or IDispatch*
};

struct VartypeRow {
  VARTYPE vt = VT_EMPTY;
  uint8_t forms = 0;  // VartypeForm bits; none for a type this runtime does not know
  uint8_t size = 0;   // of its value, and of an array element; 0: it has no value
  // What a value of it owns, as the flag that marks an array of such elements
  // (FADF_BSTR, FADF_UNKNOWN, FADF_DISPATCH, FADF_VARIANT); 0 for nothing.
  USHORT owns = 0;
  // Its value lies over the whole VARIANT (a VARIANT, a DECIMAL whose first field
  // is under vt) rather than at the union.
  bool overWhole = false;
  Conversion conversion = Conversion::kNone;
};

inline constexpr VartypeRow kVartypes[] = {
    {VT_EMPTY, kAlone, 0, 0, false, Conversion::kEmpty},
    {VT_NULL, kAlone, 0, 0, false, Conversion::kNone},
    {VT_I2, kEveryForm, 2, 0, false, Conversion::kSigned},
    {VT_I4, kEveryForm, 4, 0, false, Conversion::kSigned},
    {VT_R4, kEveryForm, 4, 0, false, Conversion::kSingle},
    {VT_R8, kEveryForm, 8, 0, false, Conversion::kDouble},
    {VT_CY, kEveryForm, 8, 0, false, Conversion::kCurrency},
    {VT_DATE, kEveryForm, 8, 0, false, Conversion::kDate},
    {VT_BSTR, kEveryForm, 8, FADF_BSTR, false, Conversion::kText},
    {VT_DISPATCH, kEveryForm, 8, FADF_DISPATCH, false, Conversion::kInterface},
    {VT_ERROR, kEveryForm, 4, 0, false, Conversion::kNone},
    {VT_BOOL, kEveryForm, 2, 0, false, Conversion::kBoolean},
    {VT_VARIANT, kByRef | kInArray, sizeof(VARIANT), FADF_VARIANT, true, Conversion::kNone},
    {VT_UNKNOWN, kEveryForm, 8, FADF_UNKNOWN, false, Conversion::kInterface},
    {VT_DECIMAL, kEveryForm, sizeof(DECIMAL), 0, true, Conversion::kNone},
    {VT_I1, kEveryForm, 1, 0, false, Conversion::kSigned},
    {VT_UI1, kEveryForm, 1, 0, false, Conversion::kUnsigned},
    {VT_UI2, kEveryForm, 2, 0, false, Conversion::kUnsigned},
    {VT_UI4, kEveryForm, 4, 0, false, Conversion::kUnsigned},
    {VT_I8, kEveryForm, 8, 0, false, Conversion::kSigned},
    {VT_UI8, kEveryForm, 8, 0, false, Conversion::kUnsigned},
    {VT_INT, kEveryForm, 4, 0, false, Conversion::kSigned},
    {VT_UINT, kEveryForm, 4, 0, false, Conversion::kUnsigned},
};

namespace detail {
// The rows by type number, for a look-up by index on every call.
inline constexpr size_t kVartypeSlots = 32;
constexpr std::array<VartypeRow, kVartypeSlots> VartypesByNumber() {
  std::array<VartypeRow, kVartypeSlots> byNumber{};
  for (const VartypeRow& row : kVartypes) byNumber[row.vt] = row;
  return byNumber;
}
inline constexpr std::array<VartypeRow, kVartypeSlots> kVartypesByNumber = VartypesByNumber();
inline constexpr VartypeRow kUnknownVartype{};
}  // namespace detail

// The row of a type without VT_BYREF or VT_ARRAY; one with no forms for any other.
constexpr const VartypeRow& RowOf(VARTYPE vt) {
  return vt < detail::kVartypeSlots ? detail::kVartypesByNumber[vt] : detail::kUnknownVartype;
}

// Where a VARIANT of type `vt` (without VT_BYREF) holds its value.
inline void* ValueIn(VARIANT& v, VARTYPE vt) {
  return RowOf(vt).overWhole ? static_cast<void*>(&v) : static_cast<void*>(&v.llVal);
}

}  // namespace comrt
