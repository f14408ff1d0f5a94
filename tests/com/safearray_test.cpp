/*
 * Exercises the runtime's SAFEARRAY functions under GoogleTest: creating vectors and
 * multi-dimensional arrays, querying bounds, getting and putting elements with index checks,
 * locking the data, deep copying and destroying. Each test creates its own arrays, checks the
 * HRESULTs and values, then destroys them. The layout tests read the raw data to pin down where an
 * element lands, and one test drives a descriptor that the caller filled in by hand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "com/variant.h"

namespace {

TEST(SafeArray, VectorBoundsElementsAndSubscriptOutOfRange) {
  // This is a vector of 4 two-byte elements starting at index 3, so the valid indices run from 3
  // to 6 and the upper bound is 3 + 4 - 1 = 6.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_I2, 3, 4);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 2u);
  LONG lower = 0, upper = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
  EXPECT_EQ(lower, 3);
  EXPECT_EQ(upper, 6);
  // Dimensions are counted from 1, so dimension 2 of a one-dimensional array is a bad index.
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lower), DISP_E_BADINDEX);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_I2);

  for (LONG i = 3; i <= 6; ++i) {
    SHORT value = static_cast<SHORT>(i * 10);
    ASSERT_EQ(SafeArrayPutElement(psa, &i, &value), S_OK);
  }
  for (LONG i : {2, 7, -1}) {
    SHORT value = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, &i, &value), DISP_E_BADINDEX) << i;
    EXPECT_EQ(SafeArrayPutElement(psa, &i, &value), DISP_E_BADINDEX) << i;
  }
  SHORT* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  // data[0] is the element at index 3 (3 * 10 = 30), and data[3] is the element at index 6 (60).
  EXPECT_EQ(data[0], 30);
  EXPECT_EQ(data[3], 60);
  // While access holds the array locked, it cannot be destroyed, and unaccessing once more than it
  // was accessed is refused.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, TwoDimensionsBoundsInOrder) {
  // Each bound is {element count, lower bound}: dimension 1 holds 2 elements from index 0, and
  // dimension 2 holds 3 elements from index 10, so its bounds are 10 and 12.
  SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 10}};
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(psa, nullptr);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(psa, 2, &lower);
  SafeArrayGetUBound(psa, 2, &upper);
  EXPECT_EQ(lower, 10);
  EXPECT_EQ(upper, 12);
  // Index 1 in dimension 1 and index 12 in dimension 2 land at offset (12 - 10) * 2 + 1 = 5.
  LONG at[] = {1, 12};
  LONG value = 99;
  ASSERT_EQ(SafeArrayPutElement(psa, at, &value), S_OK);
  LONG* data = nullptr;
  SafeArrayAccessData(psa, reinterpret_cast<void**>(&data));
  EXPECT_EQ(data[5], 99) << "dimension 1 varies fastest";
  SafeArrayUnaccessData(psa);
  // Dimension 1 has only indices 0 and 1, so 2 lies outside it even though 10 is valid in
  // dimension 2.
  LONG outside[] = {2, 10};
  EXPECT_EQ(SafeArrayGetElement(psa, outside, &value), DISP_E_BADINDEX);
  SafeArrayDestroy(psa);
}

TEST(SafeArray, CopyOwnsItsStringsAndVariants) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG i = 1;
  comrt::Variant text("kept");
  ASSERT_EQ(SafeArrayPutElement(psa, &i, &text), S_OK);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // The source is destroyed before the copy is read, so the text can only come from the copy's own
  // string.
  ASSERT_EQ(SafeArrayDestroy(psa), S_OK);
  comrt::Variant element;
  ASSERT_EQ(SafeArrayGetElement(copy, &i, &element), S_OK);
  EXPECT_EQ(comrt::ToText(element), u"kept");
  // Index 0 was never written, so the copy must keep it VT_EMPTY.
  i = 0;
  ASSERT_EQ(SafeArrayGetElement(copy, &i, &element), S_OK);
  EXPECT_EQ(element.vt, VT_EMPTY);
  SafeArrayDestroy(copy);
}

TEST(SafeArray, EveryBaseTypeButEmptyAndNull) {
  const struct {
    VARTYPE vt;
    UINT size;  // 0: refused
  } types[] = {
      {VT_EMPTY, 0}, {VT_NULL, 0},  {VT_I1, 1},      {VT_UI1, 1},     {VT_I2, 2},      {VT_UI2, 2},   {VT_BOOL, 2},
      {VT_I4, 4},    {VT_UI4, 4},   {VT_INT, 4},     {VT_UINT, 4},    {VT_R4, 4},      {VT_ERROR, 4}, {VT_I8, 8},
      {VT_UI8, 8},   {VT_R8, 8},    {VT_CY, 8},      {VT_DATE, 8},    {VT_BSTR, 8},    {VT_DISPATCH, 8},
      {VT_UNKNOWN, 8}, {VT_DECIMAL, 16}, {VT_VARIANT, sizeof(VARIANT)},
  };
  for (const auto& t : types) {
    SAFEARRAY* psa = SafeArrayCreateVector(t.vt, 0, 2);
    if (t.size == 0) {
      EXPECT_EQ(psa, nullptr) << t.vt;
      continue;
    }
    ASSERT_NE(psa, nullptr) << t.vt;
    EXPECT_EQ(SafeArrayGetElemsize(psa), t.size) << t.vt;
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, t.vt);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
  }
}

TEST(SafeArray, DecimalElementsKeepAllSixteenBytes) {
  // With bounds {2, 0} and {3, 1}, the element {1, 3} sits at offset (3 - 1) * 2 + 1 = 5 and the
  // element {0, 1} at offset 0.
  SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 1}};
  SAFEARRAY* psa = SafeArrayCreate(VT_DECIMAL, 2, bounds);
  ASSERT_NE(psa, nullptr);
  DECIMAL value{};
  value.scale = 2;
  value.sign = 0x80;
  value.Hi32 = 0x01234567;
  value.Lo64 = 0x89ABCDEF01234567;
  LONG last[] = {1, 3};
  ASSERT_EQ(SafeArrayPutElement(psa, last, &value), S_OK);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  ASSERT_EQ(SafeArrayDestroy(psa), S_OK);
  DECIMAL back{};
  ASSERT_EQ(SafeArrayGetElement(copy, last, &back), S_OK);
  EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << "all 16 bytes";
  LONG first[] = {0, 1};
  ASSERT_EQ(SafeArrayGetElement(copy, first, &back), S_OK);
  EXPECT_EQ(back.Lo64 | back.Hi32 | back.sign | back.scale, 0u) << "its neighbour untouched";
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, ADecimalElementReadIntoAVariantLiesWhereAVariantHoldsOne) {
  comrt::Variant holder;
  holder.vt = VT_ARRAY | VT_DECIMAL;
  holder.parray = SafeArrayCreateVector(VT_DECIMAL, 0, 1);
  ASSERT_NE(holder.parray, nullptr);
  DECIMAL value{};
  value.scale = 3;
  value.sign = 0x80;
  value.Hi32 = 0x01234567;
  value.Lo64 = 0x89ABCDEF01234567;
  LONG index = 0;
  ASSERT_EQ(SafeArrayPutElement(holder.parray, &index, &value), S_OK);
  // The returned variant's bytes hold the whole DECIMAL, so it is read back by copying
  // sizeof(DECIMAL) bytes from the start of the variant.
  const comrt::Variant element = comrt::SafeArrayElement(holder, 0);
  EXPECT_EQ(element.vt, VT_DECIMAL);
  DECIMAL back{};
  std::memcpy(&back, static_cast<const VARIANT*>(&element), sizeof back);
  EXPECT_EQ(back.scale, value.scale);
  EXPECT_EQ(back.sign, value.sign);
  EXPECT_EQ(back.Hi32, value.Hi32);
  EXPECT_EQ(back.Lo64, value.Lo64);
  EXPECT_EQ(VariantClear(&holder), S_OK);
}

TEST(SafeArray, PutsAnElementOfAnySizeADescriptorGives) {
  // A descriptor a client filled in itself, of records larger than any VARIANT.
  struct Record {
    unsigned char bytes[40];
  } data[2] = {}, record;
  std::memset(record.bytes, 0xA5, sizeof record.bytes);
  // This descriptor lives on the stack and points at the caller's buffer, so element 1 is written
  // 40 bytes into data.
  SAFEARRAY psa{};
  psa.cDims = 1;
  psa.fFeatures = FADF_STATIC;
  psa.cbElements = sizeof(Record);
  psa.pvData = data;
  psa.rgsabound[0] = {2, 0};
  LONG i = 1;
  ASSERT_EQ(SafeArrayPutElement(&psa, &i, &record), S_OK);
  EXPECT_EQ(std::memcmp(&data[1], &record, sizeof record), 0);
  EXPECT_EQ(data[0].bytes[0], 0);
}

TEST(SafeArray, RefusesBadArguments) {
  EXPECT_EQ(SafeArrayCreateVector(VT_RECORD, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I2, 0, nullptr), nullptr);
  // 0x7FFFFFFF elements of VARIANT size is past the size the runtime accepts.
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0x7FFFFFFF), nullptr) << "size beyond the limit";
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  LONG i = 0;
  EXPECT_EQ(SafeArrayGetElement(nullptr, &i, &i), E_INVALIDARG);
  SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(empty, nullptr);
  LONG upper = 0;
  // An empty vector starting at 0 has upper bound 0 + 0 - 1 = -1, so index 0 is already out of
  // range.
  SafeArrayGetUBound(empty, 1, &upper);
  EXPECT_EQ(upper, -1);
  BYTE b = 0;
  EXPECT_EQ(SafeArrayGetElement(empty, &i, &b), DISP_E_BADINDEX);
  SafeArrayDestroy(empty);
}

}  // namespace
