// libFuzzer target: IDispatch::Invoke on the test class with arguments of every
// type and shape a client can pass, and VariantChangeType between any two types.
// Each input is a list of calls; the sanitizers and the leak check do the judging.
// An input that starts with 0xFF, or is a type library file itself (the build
// writes them: seed the corpus with them), is instead read as type library
// bytes, and what loads is listed member by member, in both views of a dual
// interface.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "com/typelib.h"
#include "sink.h"
#include "widget.h"

namespace {

// Reads the fuzz input front to back as a byte stream; every reader keeps working after the data
// runs out, so a truncated input still decodes into complete calls padded with zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool empty() const { return left_ == 0; }
  // Returning 0 once the input is used up is what lets Word, Double, Single and Text run past the
  // end without bounds checks of their own.
  uint8_t Byte() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  // Combines four Byte reads into one 32-bit value; if only two bytes remain, the missing two read
  // as 0.
  uint32_t Word() { return Byte() | Byte() << 8 | Byte() << 16 | static_cast<uint32_t>(Byte()) << 24; }
  // Reinterprets 64 input bits as a double, so NaNs, infinities and subnormals reach the
  // conversions as well as ordinary numbers.
  double Double() {
    uint64_t bits = Word() | static_cast<uint64_t>(Word()) << 32;
    double d;
    __builtin_memcpy(&d, &bits, sizeof d);
    return d;
  }
  float Single() {
    const uint32_t bits = Word();
    float f;
    __builtin_memcpy(&f, &bits, sizeof f);
    return f;
  }
  // The length byte is taken modulo 12, so a string has 0 to 11 characters.
  std::u16string Text() {
    std::u16string s;
    for (uint8_t n = Byte() % 12; n > 0; --n) {
      const uint8_t c = Byte();
      // Mostly the characters of numbers and Boolean words, sometimes anything.
      static const char16_t common[] = u"0123456789+-.eE &HTrueFalse\t";
      // Bytes below 200 index the table, whose size without the terminator keeps every index in
      // range; bytes 200 to 255 are multiplied by 131, giving code units from 26200 to 33405.
      s.push_back(c < 200 ? common[c % (sizeof common / 2 - 1)] : static_cast<char16_t>(c * 131));
    }
    return s;
  }

 private:
  const uint8_t* p_;
  size_t left_;
};

// Storage that by-reference and array arguments point into; lives for one call.
struct Storage {
  // Targets for by-reference variant arguments; the reserve in the constructor keeps elements from
  // moving while later ones are appended, as long as the count stays within that capacity.
  std::vector<comrt::Variant> variants;
  float floats[8] = {};
  SHORT shorts[8] = {};
  BSTR strings[8] = {};
  IDispatch* objects[8] = {};
  // Every MakeArg call takes the next slot modulo 8, so the ninth reference shares a slot with the
  // first and both arguments then point at the same variable.
  int used = 0;
  Storage() { variants.reserve(64); }
  // Only the strings are freed; objects holds g_other without an added reference, and the other
  // arrays are plain values.
  ~Storage() {
    for (BSTR s : strings) SysFreeString(s);
  }
};

// Made once, on the first input, and kept for the whole run: g_other is the object under test, and
// g_stranger is a sink connected to its events that is also passed where an object is expected but
// is not a widget.
comrt::ComPtr<Widget> g_other;
comrt::ComPtr<RecordingSink> g_stranger;

void MakeArg(Input& in, Storage& st, VARIANT& v, int depth);

// Fills v with one of 17 kinds, chosen by kind modulo 17; v must already be empty, because nothing
// it held before is freed.
void MakeScalar(Input& in, VARIANT& v, uint8_t kind) {
  switch (kind % 17) {
    case 0: v.vt = VT_EMPTY; break;
    case 1: v.vt = VT_NULL; break;
    case 2: v.vt = VT_UI1, v.bVal = in.Byte(); break;
    case 3: v.vt = VT_I2, v.iVal = static_cast<SHORT>(in.Word()); break;
    case 4: v.vt = VT_I4, v.lVal = static_cast<LONG>(in.Word()); break;
    case 5: v.vt = VT_R4, v.fltVal = in.Single(); break;
    case 6: v.vt = VT_R8, v.dblVal = in.Double(); break;
    case 7: v.vt = VT_BOOL, v.boolVal = static_cast<VARIANT_BOOL>(in.Word()); break;
    case 8: v.vt = VT_BSTR, v.bstrVal = comrt::AllocBstr(in.Text()); break;
    case 9: {
      const uint8_t which = in.Byte() % 3;
      v.vt = VT_DISPATCH;
      // 0 gives a null object, 1 the widget itself, and 2 the sink, which is an IDispatch but not
      // a widget.
      v.pdispVal = which == 0 ? nullptr : which == 1 ? static_cast<IDispatch*>(g_other.get()) : g_stranger.get();
      if (v.pdispVal) v.pdispVal->AddRef();
      break;
    }
    case 10:  // often the argument a caller leaves out
      // Odd bytes give DISP_E_PARAMNOTFOUND, the marker of an omitted argument; even bytes give an
      // arbitrary code read from the next four bytes.
      v.vt = VT_ERROR, v.scode = in.Byte() & 1 ? DISP_E_PARAMNOTFOUND : static_cast<SCODE>(in.Word());
      break;
    case 11: {
      static const VARTYPE integers[] = {VT_I1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT};
      v.vt = integers[in.Byte() % std::size(integers)];
      // All 64 bits are filled, so each of the seven integer types reads input-derived bits and
      // not leftovers.
      v.llVal = static_cast<LONGLONG>(in.Word() | static_cast<uint64_t>(in.Word()) << 32);
      break;
    }
    case 12: v.vt = VT_UNKNOWN, v.punkVal = nullptr; break;
    case 13: v.vt = VT_CY, v.cyVal.int64 = static_cast<LONGLONG>(in.Word() | static_cast<uint64_t>(in.Word()) << 32); break;
    case 14: v.vt = VT_DATE, v.date = in.Double(); break;
    case 15: {
      // Any type bits at all. One that is no valid type carries a pointer that
      // must never be followed (the sanitizer stops at once if it is).
      v.vt = static_cast<VARTYPE>(in.Word());
      if (!comrt::IsValidVartype(v.vt)) v.byref = reinterpret_cast<void*>(0x10);
      break;
    }
    // Masking to 0x0FFF clears the vector, array and by-reference flag bits, so the type is bare
    // and no flag asks for the payload to be followed.
    default: v.vt = static_cast<VARTYPE>(in.Word() & 0x0FFF);  // any type number, no payload
  }
}

// Builds one argument: four of the eight shapes are scalars, one is a reference into st, one a
// reference to another variant, one an array and one a string. depth counts nested variants, and
// from depth 2 on no further nested argument is built.
void MakeArg(Input& in, Storage& st, VARIANT& v, int depth) {
  VariantInit(&v);
  const uint8_t shape = in.Byte();
  // The slot is taken even by shapes that use none, so which slot an argument gets depends on
  // every argument before it.
  const int slot = st.used++ % 8;
  switch (shape % 8) {
    case 0:
    case 1:
    case 2:
    case 3:
      MakeScalar(in, v, in.Byte());
      break;
    case 4:  // a reference to a float, a short, a string or an object of the caller
      switch (in.Byte() % 4) {
        case 0: st.floats[slot] = in.Single(), v.vt = VT_BYREF | VT_R4, v.pfltVal = &st.floats[slot]; break;
        case 1: st.shorts[slot] = static_cast<SHORT>(in.Word()), v.vt = VT_BYREF | VT_I2, v.piVal = &st.shorts[slot]; break;
        case 2:
          // The slot may still hold a string from an earlier argument that wrapped around, so that
          // string is freed before it is replaced.
          SysFreeString(st.strings[slot]);
          st.strings[slot] = comrt::AllocBstr(in.Text());
          v.vt = VT_BYREF | VT_BSTR, v.pbstrVal = &st.strings[slot];
          break;
        // No AddRef is taken: the slot borrows g_other, which lives for the whole run.
        default: st.objects[slot] = g_other.get(), v.vt = VT_BYREF | VT_DISPATCH, v.ppdispVal = &st.objects[slot];
      }
      break;
    case 5:  // a reference to a variant (which may itself be a reference, once followed, twice refused)
      if (depth < 2) {
        st.variants.emplace_back();
        MakeArg(in, st, st.variants.back(), depth + 1);
        v.vt = VT_BYREF | VT_VARIANT;
        v.pvarVal = &st.variants.back();
      }
      break;
    case 6: {  // an array of 16-bit integers or of variants
      const bool ofVariants = in.Byte() & 1;
      const ULONG count = in.Byte() % 5;
      // The lower bound is the byte minus 2, from -2 to 253, and the length is 0 to 4. For
      // example, a count byte of 3 and a bound byte of 0 give the indices -2, -1 and 0.
      SAFEARRAY* psa = SafeArrayCreateVector(ofVariants ? VT_VARIANT : VT_I2, static_cast<LONG>(in.Byte()) - 2, count);
      for (ULONG i = 0; i < count; ++i) {
        LONG at = psa->rgsabound[0].lLbound + static_cast<LONG>(i);
        if (ofVariants) {
          comrt::Variant element;
          // At depth 2 the element is left empty, so the deepest arrays hold only empty variants.
          if (depth < 2) MakeArg(in, st, element, depth + 1);
          if (element.vt & VT_BYREF) VariantInit(&element);  // an array owns its elements
          SafeArrayPutElement(psa, &at, &element);
        } else {
          SHORT s = static_cast<SHORT>(in.Word());
          SafeArrayPutElement(psa, &at, &s);
        }
      }
      v.vt = VT_ARRAY | (ofVariants ? VT_VARIANT : VT_I2);
      v.parray = psa;
      break;
    }
    // Shape 7 always gives a string, the same as MakeScalar kind 8.
    default: MakeScalar(in, v, 8); break;
  }
}

void OneInvoke(Input& in) {
  static const DISPID known[] = {0x68030000, 0x68030001, 0x68030002, 0x60030000, 0x60030001, 0x60030002,
                                 0x60030003, 0x60030004, 0x60030005, 0x60030006, 0x60039999, DISPID_VALUE};
  const uint8_t pick = in.Byte();
  // Bytes below 240 pick one of the twelve listed ids, so most calls reach a member; the other
  // bytes read an arbitrary 32-bit id.
  const DISPID dispid = pick < 240 ? known[pick % 12] : static_cast<DISPID>(in.Word());
  // Modulo 16 covers every combination of the four DISPATCH_ flags, including none at all.
  const WORD flags = static_cast<WORD>(in.Byte() % 16);
  const UINT cArgs = in.Byte() % 5;
  // Declared before args so that it is destroyed after them, because the arguments point into it
  // until the vector is gone.
  Storage st;
  std::vector<comrt::Variant> args(cArgs);
  for (UINT i = 0; i < cArgs; ++i) MakeArg(in, st, args[i], 0);
  // Names: parameter positions, the property value's, or anything.
  DISPID named[4];
  for (DISPID& id : named) {
    const uint8_t n = in.Byte();
    // Bytes 0-95 name positions 0 to 3, bytes 96-191 name the property value, and bytes 192-255
    // read an arbitrary id; positions can repeat or lie beyond the argument count.
    id = n < 96 ? n % 4 : n < 192 ? DISPID_PROPERTYPUT : static_cast<DISPID>(in.Word());
  }
  const uint8_t mode = in.Byte();
  // Takes the top two bits of mode modulo cArgs + 1, so cNamed never exceeds cArgs. With cArgs 2,
  // a value of 3 gives 0 named arguments and a value of 2 gives 2.
  const UINT cNamed = cArgs == 0 ? 0 : (mode >> 6) % (cArgs + 1);
  DISPPARAMS params{cArgs ? args.data() : nullptr, cNamed ? named : nullptr, cArgs, cNamed};
  comrt::Variant result;
  EXCEPINFO excep{};
  UINT argErr = 0;
  // The mode bits 8, 16 and 32 decide whether a result, an EXCEPINFO and an argument-error index
  // are passed, so both the present and the null forms are exercised.
  const HRESULT hr = g_other->Invoke(dispid, IID_NULL, 0, flags, &params, (mode & 8) ? &result : nullptr,
                                     (mode & 16) ? &excep : nullptr, (mode & 32) ? &argErr : nullptr);
  // On DISP_E_EXCEPTION the caller owns the three strings; excep starts zeroed, so any string not
  // filled in is null.
  if (hr == DISP_E_EXCEPTION) {
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
  }
  // Only these five failures name an argument, so only they may write argErr.
  const bool pointsAtAnArgument = hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_BADVARTYPE ||
                                  hr == DISP_E_PARAMNOTFOUND || hr == DISP_E_PARAMNOTOPTIONAL;
  // argErr starts at 0, so a nonzero value after any other failure means the index was written
  // anyway.
  if (FAILED(hr) && (mode & 32) && !pointsAtAnArgument && argErr != 0) __builtin_trap();
  if (pointsAtAnArgument && (mode & 32) && argErr >= cArgs) __builtin_trap();
}

// Converts one generated argument, which may be a reference, an array or an invalid type, to one
// of the 22 listed types, or to any 16-bit type when the pick is 240 or above.
void OneChangeType(Input& in) {
  Storage st;
  comrt::Variant source;
  MakeArg(in, st, source, 0);
  static const VARTYPE targets[] = {VT_EMPTY, VT_I1,   VT_UI1, VT_I2, VT_UI2,  VT_I4,   VT_UI4,      VT_I8,
                                    VT_UI8,   VT_INT,  VT_UINT, VT_R4, VT_R8,  VT_BOOL, VT_BSTR,     VT_CY,
                                    VT_DATE,  VT_DISPATCH, VT_UNKNOWN, VT_ARRAY | VT_I2, VT_VARIANT, VT_DECIMAL};
  const uint8_t pick = in.Byte();
  const VARTYPE to = pick < 240 ? targets[pick % std::size(targets)] : static_cast<VARTYPE>(in.Word());
  comrt::Variant dest;
  const HRESULT hr = VariantChangeType(&dest, &source, 0, to);
  // dest starts empty: a success must leave exactly the requested type, and a failure must leave
  // dest as VT_EMPTY.
  if (SUCCEEDED(hr) && dest.vt != to) __builtin_trap();
  if (FAILED(hr) && dest.vt != VT_EMPTY) __builtin_trap();
  // Source and destination are the same variant here, so the conversion reads and replaces the
  // same storage.
  if (in.Byte() & 1) VariantChangeType(&source, &source, 0, to);  // in place
}

// The second name, when passed, is looked up as a parameter name of the first; unknown names are
// expected, so the result is ignored.
void OneLookup(Input& in) {
  std::u16string a = in.Text(), b = in.Text();
  // data() of a u16string is null-terminated, as each name passed to GetIDsOfNames must be.
  LPOLESTR names[] = {a.data(), b.data()};
  DISPID ids[2];
  g_other->GetIDsOfNames(IID_NULL, names, 1 + (in.Byte() & 1), 0, ids);
}

// Walks a type description as a client would: it resolves every implemented type, the names of
// every function, and every type a return value or parameter refers to. The traps mark calls that
// any loaded library has to answer.
void ListTypeInfo(ITypeInfo* info, bool descend) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) __builtin_trap();
  for (UINT k = 0; k < attr->cImplTypes; ++k) {
    HREFTYPE ref = 0;
    comrt::ComPtr<ITypeInfo> target;
    if (SUCCEEDED(info->GetRefTypeOfImplType(k, &ref))) info->GetRefTypeInfo(ref, target.put());
  }
  HREFTYPE vtable = 0;
  comrt::ComPtr<ITypeInfo> other;
  // Index -1 asks for the other view of a dual interface; descend is false on that view, so the
  // two views do not recurse into each other.
  if (descend && SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable)) &&
      SUCCEEDED(info->GetRefTypeInfo(vtable, other.put())))
    ListTypeInfo(other.get(), false);
  for (UINT f = 0; f < attr->cFuncs; ++f) {
    FUNCDESC* desc = nullptr;
    if (FAILED(info->GetFuncDesc(f, &desc))) __builtin_trap();
    BSTR names[4];
    UINT count = 0;
    // At most four names are fetched, and only the count actually returned is freed.
    if (SUCCEEDED(info->GetNames(desc->memid, names, 4, &count)))
      for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
    // p == -1 stands for the return type; 0 and up are the parameters.
    for (SHORT p = -1; p < desc->cParams; ++p) {
      const TYPEDESC* t = p < 0 ? &desc->elemdescFunc.tdesc : &desc->lprgelemdescParam[p].tdesc;
      // Pointer and array types wrap another description; the chain is followed down to the base
      // type, and a null link counts as a corrupt load.
      while (t->vt == VT_PTR || t->vt == VT_SAFEARRAY) {
        if (t->lptdesc == nullptr) __builtin_trap();
        t = t->lptdesc;
      }
      comrt::ComPtr<ITypeInfo> target;
      if (t->vt == VT_USERDEFINED) info->GetRefTypeInfo(t->hreftype, target.put());
    }
    // Each function description is released before the next one is fetched; the attributes are
    // released at the end, after the last use of cFuncs and cImplTypes.
    info->ReleaseFuncDesc(desc);
  }
  info->ReleaseTypeAttr(attr);
}

void ListTypeLib(ITypeLib* lib) {
  // Every index below the reported count must yield type information.
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    comrt::ComPtr<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(i, info.put()))) __builtin_trap();
    ListTypeInfo(info.get(), true);
  }
}

// Bytes that fail to load are ignored; only what loads is listed.
void ListTypeLib(const uint8_t* data, size_t size) {
  comrt::ComPtr<ITypeLib> lib;
  if (SUCCEEDED(comrt::LoadTypeLibFromBytes(data, size, lib.put()))) ListTypeLib(lib.get());
}

// What an object hands out: its type information and the library holding it.
void OneTypeInfo() {
  comrt::ComPtr<ITypeInfo> info;
  comrt::ComPtr<ITypeLib> lib;
  // The widget must always give its type information and a containing library, whatever earlier
  // calls did to it.
  if (FAILED(g_other->GetTypeInfo(0, 0, info.put())) || FAILED(info->GetContainingTypeLib(lib.put(), nullptr)))
    __builtin_trap();
  ListTypeLib(lib.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The objects are made on the first input and reused afterwards; the sink's connection is never
  // removed, so every member that raises an event reaches it.
  if (!g_other) {
    g_other = comrt::Make<Widget>();
    g_stranger = comrt::ComPtr<RecordingSink>::Adopt(new RecordingSink);
    comrt::ComPtr<IConnectionPoint> point;
    g_other->FindConnectionPoint(IID___Widget, point.put());
    DWORD cookie = 0;
    point->Advise(g_stranger.get(), &cookie);
  }
  // A leading 0xFF marks type library bytes and is stripped before loading.
  if (size > 0 && data[0] == 0xFF) {
    ListTypeLib(data + 1, size - 1);
    return 0;
  }
  // A file that starts with these four signature bytes is loaded whole, signature included.
  if (size >= 4 && data[0] == 'Q' && data[1] == 'T' && data[2] == 'L' && data[3] == 'B') {
    ListTypeLib(data, size);
    return 0;
  }
  Input in(data, size);
  // An input makes at most 16 calls and stops once its bytes run out. The selector gives Invoke
  // half the calls, VariantChangeType a quarter, and lookups and type listings an eighth each.
  for (int calls = 0; calls < 16 && !in.empty(); ++calls) {
    switch (in.Byte() % 8) {
      case 0:
      case 1:
      case 2:
      case 3: OneInvoke(in); break;
      case 4:
      case 5: OneChangeType(in); break;
      case 6: OneLookup(in); break;
      default: OneTypeInfo(); break;
    }
  }
  // State that the calls leave behind is cleared so it does not carry into the next input: the
  // sink's recorded calls, any child object a putref stored, and the thread's error information.
  g_stranger->calls.clear();
  g_other->child.reset();
  SetErrorInfo(0, nullptr);
  return 0;
}
