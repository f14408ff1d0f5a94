/*
 * Tests the Widget COM object both through its vtable and through IDispatch: interface identity,
 * name lookup, argument coercion, the errors Invoke reports, error information, refusal of calls
 * from other threads, the class factory and module counts, and event delivery through its
 * connection point. Each ObjectTest gets a fresh widget seen as early (the dual interface) and as
 * late (IDispatch), and EventTest adds the connection point for the event interface. Args and Call
 * let a test write arguments in declared order and turn them into the reversed DISPPARAMS layout.
 * Tests set widget fields directly before a call and read them afterwards to tell whether the
 * member ran.
 */
#include <gtest/gtest.h>

#include <thread>

#include "sink.h"
#include "throwing_object.h"
#include "widget.h"

namespace {

using comrt::ComPtr;
using comrt::Variant;

// Builds DISPPARAMS from arguments given in declared order.
struct Args {
  // Holds the arguments last first, as DISPPARAMS lists them: Args({a, b}) stores {b, a}, so
  // rgvarg[0] is the last declared argument.
  std::vector<Variant> reversed;
  // Kept as a member rather than a local so that the named-argument pointer stays valid for as
  // long as params.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  // With setter, the single named id marks rgvarg[0], the last declared argument, as the property
  // value. params points into this object, so an Args must stay where it is while it is used.
  explicit Args(std::vector<Variant> inOrder, bool setter = false) : reversed(inOrder.rbegin(), inOrder.rend()) {
    params = {reversed.data(), setter ? &put : nullptr, static_cast<UINT>(reversed.size()), setter ? 1u : 0u};
  }
};

// Call takes argErr before excep, while Invoke takes them the other way round; riid is always
// IID_NULL and the locale is 0.
HRESULT Call(IDispatch* d, DISPID id, WORD flags, Args& args, VARIANT* result = nullptr, UINT* argErr = nullptr,
             EXCEPINFO* excep = nullptr) {
  return d->Invoke(id, IID_NULL, 0, flags, &args.params, result, excep, argErr);
}

DISPID IdOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  // Any result other than S_OK maps to DISPID_UNKNOWN, the value the tests compare against for a
  // failed lookup.
  return d->GetIDsOfNames(IID_NULL, names, 1, 0, &id) == S_OK ? id : DISPID_UNKNOWN;
}

class ObjectTest : public ::testing::Test {
 protected:
  // Declared first because early and late are initialized from it; both are borrowed pointers that
  // widget keeps alive.
  ComPtr<Widget> widget = comrt::Make<Widget>();
  _Widget* early = widget.get();
  IDispatch* late = widget.get();
};

TEST_F(ObjectTest, ClientsCallMembersByVtablePosition) {
  ASSERT_EQ(early->put_Level(5), S_OK);
  // A client that knows only the slots: IUnknown 0-2, IDispatch 3-6, then the list.
  void** vtable = *reinterpret_cast<void***>(early);
  using GetShort = HRESULT (*)(void*, short*);
  using PutByteByte = HRESULT (*)(void*, BYTE, BYTE);
  short level = 0;
  // Slot 7, the first one after IDispatch, reads Level back as the 5 just written.
  ASSERT_EQ(reinterpret_cast<GetShort>(vtable[7])(early, &level), S_OK);
  EXPECT_EQ(level, 5);
  // Slot 13 takes two bytes, which the widget records as lastAddress and lastData.
  ASSERT_EQ(reinterpret_cast<PutByteByte>(vtable[13])(early, 0x90, 0x55), S_OK);
  EXPECT_EQ(widget->lastAddress, 0x90);
  EXPECT_EQ(widget->lastData, 0x55);
  using QueryInterface = HRESULT (*)(void*, REFIID, void**);
  void* dispatch = nullptr;
  // QueryInterface through slot 0 returns the same pointer, so the _Widget vtable is also the
  // IDispatch one; the Release balances the reference QueryInterface added.
  ASSERT_EQ(reinterpret_cast<QueryInterface>(vtable[0])(early, IID_IDispatch, &dispatch), S_OK);
  EXPECT_EQ(dispatch, static_cast<void*>(early)) << "the default interface is the IDispatch";
  static_cast<IUnknown*>(dispatch)->Release();
}

TEST_F(ObjectTest, QueryInterfaceAnswersItsInterfacesWithOneIdentity) {
  const IID answered[] = {IID_IUnknown, IID_IDispatch, IID__Widget, IID_ISupportErrorInfo,
                          IID_IConnectionPointContainer};
  ComPtr<IUnknown> identity = widget.As<IUnknown>();
  // Every answered interface must lead back to one and the same IUnknown pointer.
  for (const IID& iid : answered) {
    ComPtr<IUnknown> p;
    ASSERT_EQ(early->QueryInterface(iid, reinterpret_cast<void**>(p.put())), S_OK) << comrt::ToString(iid);
    EXPECT_EQ(p.As<IUnknown>().get(), identity.get());
  }
  // Starts non-null so the test can see the failed call set it to null.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(early->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(early->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ObjectTest, LateBoundByNameInAnyCase) {
  // Names match in any case, and a longer name that begins with a member's name does not match.
  EXPECT_EQ(IdOf(late, u"level"), 0x68030000);
  EXPECT_EQ(IdOf(late, u"LEVEL"), 0x68030000);
  EXPECT_EQ(IdOf(late, u"sCaLe"), 0x60030001);
  EXPECT_EQ(IdOf(late, u"Levels"), DISPID_UNKNOWN);

  LPOLESTR names[] = {const_cast<LPOLESTR>(u"scale"), const_cast<LPOLESTR>(u"COUNT"), const_cast<LPOLESTR>(u"nope")};
  DISPID ids[3];
  // The names after the first are looked up as parameter names of the first, so COUNT is parameter
  // 1 of scale. One unknown name fails the whole call, yet the ids of the known names are still
  // filled in.
  EXPECT_EQ(late->GetIDsOfNames(IID_NULL, names, 3, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 0x60030001);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], DISPID_UNKNOWN);

  // The string "12" is coerced to the short that the property holds.
  Args put({Variant("12")}, true);
  ASSERT_EQ(Call(late, IdOf(late, u"level"), DISPATCH_PROPERTYPUT, put), S_OK);
  EXPECT_EQ(widget->level, 12);
  Args none({});
  Variant result;
  // PROPERTYGET combined with METHOD is accepted as a property get.
  ASSERT_EQ(Call(late, 0x68030000, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I2);
  EXPECT_EQ(result.iVal, 12);

  // The string "2.5" becomes the float 2.5, and 2.5 times 2 gives 5.0.
  Args scale({Variant("2.5"), Variant(2.5)});  // Count 2.5 rounds to 2
  ASSERT_EQ(Call(late, 0x60030001, DISPATCH_METHOD, scale, &result), S_OK);
  EXPECT_EQ(result.vt, VT_R4);
  EXPECT_EQ(result.fltVal, 5.0f);

  Args describe({Variant(LONG{7})});
  ASSERT_EQ(Call(late, 0x60030006, DISPATCH_METHOD, describe, &result), S_OK);
  EXPECT_EQ(comrt::ToText(result), u"value 7");
}

TEST_F(ObjectTest, BooleansKeepTheirTypeApartFromShort) {
  // The LONG 5 is converted to a Boolean true instead of being stored as 5.
  Args put({Variant(LONG{5})}, true);
  ASSERT_EQ(Call(late, 0x68030001, DISPATCH_PROPERTYPUT, put), S_OK);
  EXPECT_EQ(widget->enabled, VARIANT_TRUE) << "coerced to VT_BOOL, not VT_I2";
  // The early-bound put is not normalized, so the late-bound get returns the same 1 with the
  // Boolean type.
  ASSERT_EQ(early->put_Enabled(1), S_OK);
  Args none({});
  Variant result;
  ASSERT_EQ(Call(late, 0x68030001, DISPATCH_PROPERTYGET, none, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, 1) << "stored unchanged";
}

TEST_F(ObjectTest, DispatchErrors) {
  struct Case {
    const char* name;
    DISPID id;
    WORD flags;
    std::vector<Variant> args;
    bool setter;
    HRESULT hr;
    UINT argErr;
  };
  // Member 0x60030000 takes a short and then a byte: 255.5 overflows the byte, and an empty byte
  // argument becomes 0. An argErr of 99 means the index was not written. Indices count in rgvarg
  // order, last argument first, so a bad first argument of two reports 1 and a bad second reports
  // 0.
  const Case cases[] = {
      {"unknown dispid", 0x60039999, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND, 99},
      {"method called as a put", 0x60030000, DISPATCH_PROPERTYPUT, {Variant(SHORT{1})}, true, DISP_E_MEMBERNOTFOUND, 99},
      {"put of a get-only kind", 0x68030002, DISPATCH_PROPERTYPUT, {Variant(SHORT{1})}, true, DISP_E_MEMBERNOTFOUND, 99},
      {"too few", 0x60030000, DISPATCH_METHOD, {Variant(SHORT{1})}, false, DISP_E_BADPARAMCOUNT, 99},
      {"too many", 0x60030000, DISPATCH_METHOD, {Variant(SHORT{1}), Variant(SHORT{1}), Variant(SHORT{1})}, false,
       DISP_E_BADPARAMCOUNT, 99},
      {"first not a number", 0x60030000, DISPATCH_METHOD, {Variant("x"), Variant(SHORT{1})}, false,
       DISP_E_TYPEMISMATCH, 1},
      {"second overflows", 0x60030000, DISPATCH_METHOD, {Variant(SHORT{1}), Variant(255.5)}, false, DISP_E_OVERFLOW,
       0},
      {"empty for a byte is 0", 0x60030000, DISPATCH_METHOD, {Variant(SHORT{1}), Variant()}, false, S_OK, 99},
      {"property value named for a method", 0x60030000, DISPATCH_METHOD, {Variant(SHORT{1}), Variant(SHORT{1})}, true,
       DISP_E_PARAMNOTFOUND, 0},
      {"not an object for putref", 0x68030002, DISPATCH_PROPERTYPUTREF, {Variant(SHORT{1})}, true,
       DISP_E_TYPEMISMATCH, 0},
  };
  for (const auto& c : cases) {
    Args args(c.args, c.setter);
    UINT argErr = 99;
    // Reset before each case so that a refused call can be seen to leave it at 0.
    widget->sends = 0;
    EXPECT_EQ(Call(late, c.id, c.flags, args, nullptr, &argErr), c.hr) << c.name;
    EXPECT_EQ(argErr, c.argErr) << c.name;
    if (FAILED(c.hr)) {
      EXPECT_EQ(widget->sends, 0) << c.name << ": the member did not run";
    }
  }
  Args none({});
  // A riid other than IID_NULL is refused even for a valid member.
  EXPECT_EQ(late->Invoke(0x68030000, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none.params, nullptr, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

TEST_F(ObjectTest, MemberErrorsReachTheCaller) {
  // Early-bound: the HRESULT and the thread's error information.
  EXPECT_EQ(early->Fail(53), static_cast<HRESULT>(0x800A0035));
  ComPtr<ISupportErrorInfo> support = widget.As<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__Widget), S_OK);
  // The widget declares error information only for _Widget.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IClassFactory), S_FALSE);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  comrt::Bstr description, source;
  info->GetDescription(description.put());
  info->GetSource(source.put());
  EXPECT_EQ(description.utf8(), "Widget failed");
  EXPECT_EQ(source.utf8(), "Test.Widget");

  // Late-bound: DISP_E_EXCEPTION with the member's error in EXCEPINFO.
  Args fail({Variant(SHORT{6})});
  EXCEPINFO excep{};
  // With an EXCEPINFO the call returns DISP_E_EXCEPTION and puts the member's code (6, seen as
  // 0x800A0006) into scode; Adopt frees the strings, which the caller now owns.
  EXPECT_EQ(Call(late, 0x60030004, DISPATCH_METHOD, fail, nullptr, nullptr, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, static_cast<HRESULT>(0x800A0006));
  EXPECT_EQ(comrt::Bstr::Adopt(excep.bstrDescription).utf8(), "Widget failed");
  EXPECT_EQ(comrt::Bstr::Adopt(excep.bstrSource).utf8(), "Test.Widget");
  EXPECT_EQ(Call(late, 0x60030004, DISPATCH_METHOD, fail), static_cast<HRESULT>(0x800A0006))
      << "without EXCEPINFO, the member's own HRESULT";
}

TEST_F(ObjectTest, NullOutPointersAreRefused) {
  EXPECT_EQ(early->get_Level(nullptr), E_POINTER);
  EXPECT_EQ(early->Scale(1, 1, nullptr), E_POINTER);
  EXPECT_EQ(early->Describe(1, nullptr), E_POINTER);
  EXPECT_EQ(early->putref_Child(nullptr), E_POINTER);
  EXPECT_EQ(early->Bump(nullptr), E_POINTER);
  EXPECT_EQ(late->GetTypeInfoCount(nullptr), E_POINTER);
  EXPECT_EQ(late->GetTypeInfo(0, 0, nullptr), E_POINTER);
  // A result the caller does not want is dropped, not written through null.
  Args none({});
  // Describe still checks its argument count when no result pointer is given; with one argument it
  // succeeds and drops the text.
  EXPECT_EQ(Call(late, 0x60030006, DISPATCH_METHOD, none), DISP_E_BADPARAMCOUNT);
  Args describe({Variant(LONG{1})});
  EXPECT_EQ(Call(late, 0x60030006, DISPATCH_METHOD, describe), S_OK);
}

TEST_F(ObjectTest, CallsFromAnotherThreadAreRefusedAndChangeNothing) {
  early->put_Level(5);
  HRESULT put = S_OK, invoke = S_OK, advise = S_OK;
  // Each call is made from a second thread; join happens before the checks, so the captured
  // results are final.
  std::thread([&] {
    put = early->put_Level(9);
    Args args({Variant(SHORT{9})}, true);
    invoke = Call(late, 0x68030000, DISPATCH_PROPERTYPUT, args);
    ComPtr<IConnectionPoint> point;
    widget->FindConnectionPoint(IID___Widget, point.put());
    DWORD cookie = 0;
    auto sink = ComPtr<RecordingSink>::Adopt(new RecordingSink);
    advise = point->Advise(sink.get(), &cookie);
  }).join();
  EXPECT_EQ(put, RPC_E_WRONG_THREAD);
  EXPECT_EQ(invoke, RPC_E_WRONG_THREAD);
  EXPECT_EQ(advise, RPC_E_WRONG_THREAD);
  // Level stays at the 5 set on the owning thread.
  EXPECT_EQ(widget->level, 5);
}

TEST_F(ObjectTest, ByReferenceArgumentsReachTheCallersVariable) {
  float data = 2.0f;
  Variant ref;
  ref.vt = VT_BYREF | VT_R4;
  ref.pfltVal = &data;
  Args byRef({ref});
  // Member 0x60030002 writes through the reference and turns the caller's 2.0 into 3.0.
  ASSERT_EQ(Call(late, 0x60030002, DISPATCH_METHOD, byRef), S_OK);
  EXPECT_EQ(data, 3.0f);
  Args byValue({Variant(2.0)});
  EXPECT_EQ(Call(late, 0x60030002, DISPATCH_METHOD, byValue), S_OK) << "a value of another type is coerced";
  Variant inner(SHORT{4});
  Variant refVariant;
  refVariant.vt = VT_BYREF | VT_VARIANT;
  refVariant.pvarVal = &inner;
  Args echo({refVariant});
  Variant result;
  // One VT_BYREF | VT_VARIANT level is followed, so the echo returns the inner short 4 itself.
  ASSERT_EQ(Call(late, 0x60030003, DISPATCH_METHOD, echo, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I2);
  EXPECT_EQ(result.iVal, 4);
}

TEST_F(ObjectTest, ArgumentsOfEveryIntegerTypeReferredThroughVariantsOrLeftOut) {
  // A borrowed reference: the variant points at the caller's variable and owns nothing.
  auto refTo = [](VARTYPE vt, void* target) {
    Variant v;
    v.vt = VT_BYREF | vt;
    v.byref = target;
    return v;
  };
  // Sets llVal, the widest integer field, so each narrower type reads its bits from the value
  // given.
  auto typed = [](VARTYPE vt, int64_t bits) {
    Variant v;
    v.vt = vt;
    v.llVal = bits;
    return v;
  };
  Variant omitted;
  omitted.vt = VT_ERROR;
  omitted.scode = DISP_E_PARAMNOTFOUND;
  Variant otherError;
  otherError.vt = VT_ERROR;
  otherError.scode = E_FAIL;
  // Variants referring to variants that hold references to the caller's values.
  LONG seven = 7;
  double factor = 1.5;
  SHORT three = 3;
  float data = 2;
  comrt::Bstr text("abc");
  // A separate BSTR variable for textRef to point at; text keeps ownership of the string.
  BSTR textValue = text.get();
  Variant sevenRef = refTo(VT_I4, &seven), factorRef = refTo(VT_R8, &factor), threeRef = refTo(VT_I2, &three),
          dataRef = refTo(VT_R4, &data), textRef = refTo(VT_BSTR, &textValue), innerVariant(SHORT{4}),
          variantRef = refTo(VT_VARIANT, &innerVariant);
  const DISPID describe = 0x60030006, scale = 0x60030001, echo = 0x60030003, bump = 0x60030002, child = 0x68030002,
               level = 0x68030000;
  struct Case {
    const char* name;
    DISPID id;
    WORD flags;
    std::vector<Variant> args;  // in declared order
    HRESULT hr;
    UINT argErr;              // when the call is refused
    const char16_t* result;   // the result's text, when the call succeeds
  };
  // Worked results: 1.5 × 3 = 4.5, and 2 × -3 = -6. INT32_MIN still fits a LONG, while 2^31 =
  // 2147483648 and 4000000000 do not. A variant that refers to a variant holding another VT_BYREF
  // | VT_VARIANT is one level too deep.
  const Case cases[] = {
      {"I4 through a variant", describe, DISPATCH_METHOD, {refTo(VT_VARIANT, &sevenRef)}, S_OK, 0, u"value 7"},
      {"R8 and I2 through variants", scale, DISPATCH_METHOD,
       {refTo(VT_VARIANT, &factorRef), refTo(VT_VARIANT, &threeRef)}, S_OK, 0, u"4.5"},
      {"text through a variant", echo, DISPATCH_METHOD, {refTo(VT_VARIANT, &textRef)}, S_OK, 0, u"abc"},
      {"float by reference through a variant", bump, DISPATCH_METHOD, {refTo(VT_VARIANT, &dataRef)}, S_OK, 0,
       nullptr},
      {"a variant reference too deep", describe, DISPATCH_METHOD, {refTo(VT_VARIANT, &variantRef)},
       DISP_E_TYPEMISMATCH, 0, nullptr},
      {"UI8", describe, DISPATCH_METHOD, {typed(VT_UI8, 7)}, S_OK, 0, u"value 7"},
      {"I8 at the bottom of LONG", describe, DISPATCH_METHOD, {typed(VT_I8, INT32_MIN)}, S_OK, 0,
       u"value -2147483648"},
      {"I8 beyond LONG", describe, DISPATCH_METHOD, {typed(VT_I8, 1ll << 31)}, DISP_E_OVERFLOW, 0, nullptr},
      {"UINT beyond LONG", describe, DISPATCH_METHOD, {typed(VT_UINT, 4000000000)}, DISP_E_OVERFLOW, 0, nullptr},
      {"LONG to float and I1 to LONG", scale, DISPATCH_METHOD, {typed(VT_INT, 2), typed(VT_I1, -3)}, S_OK, 0,
       u"-6"},
      {"left out", describe, DISPATCH_METHOD, {omitted}, DISP_E_PARAMNOTOPTIONAL, 0, nullptr},
      {"second left out", scale, DISPATCH_METHOD, {Variant(1.5), omitted}, DISP_E_PARAMNOTOPTIONAL, 0, nullptr},
      {"first left out", scale, DISPATCH_METHOD, {omitted, Variant(SHORT{3})}, DISP_E_PARAMNOTOPTIONAL, 1, nullptr},
      {"VARIANT left out", echo, DISPATCH_METHOD, {omitted}, DISP_E_PARAMNOTOPTIONAL, 0, nullptr},
      {"by reference left out", bump, DISPATCH_METHOD, {omitted}, DISP_E_PARAMNOTOPTIONAL, 0, nullptr},
      {"object left out", child, DISPATCH_PROPERTYPUTREF, {omitted}, DISP_E_PARAMNOTOPTIONAL, 0, nullptr},
      {"property value left out", level, DISPATCH_PROPERTYPUT, {omitted}, DISP_E_PARAMNOTOPTIONAL, 0, nullptr},
      {"an error value that is no omission", describe, DISPATCH_METHOD, {otherError}, DISP_E_TYPEMISMATCH, 0,
       nullptr},
  };
  for (const auto& c : cases) {
    // Puts and putrefs pass their single value named as the property value.
    const bool setter = c.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    Args args(c.args, setter);
    Variant result;
    UINT argErr = 99;
    // Reset before each case so that a refused call can be seen to leave it alone.
    widget->level = 5;
    EXPECT_EQ(Call(late, c.id, c.flags, args, &result, &argErr), c.hr) << c.name;
    // argErr is checked only on refusal; "first left out" reports 1 because the first of two
    // declared arguments is rgvarg[1].
    if (FAILED(c.hr)) {
      EXPECT_EQ(argErr, c.argErr) << c.name;
      EXPECT_EQ(widget->level, 5) << c.name << ": the member did not run";
    } else if (c.result) {
      EXPECT_EQ(comrt::ToText(result), c.result) << c.name;
    }
  }
  Args describeOmitted({omitted});
  // The refusal also sets the thread's error information, naming the member that refused.
  Call(late, describe, DISPATCH_METHOD, describeOmitted);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  comrt::Bstr description;
  info->GetDescription(description.put());
  EXPECT_EQ(description.utf8(), "Argument not optional in a call of Describe");
}

TEST_F(ObjectTest, ObjectPropertiesTakeAndGiveReferences) {
  ComPtr<Widget> other = comrt::Make<Widget>();
  Args set({Variant(static_cast<IDispatch*>(other.get()))}, true);
  ASSERT_EQ(Call(late, 0x68030002, DISPATCH_PROPERTYPUTREF, set), S_OK);
  // The child holds the other widget as a _Widget, and the get hands the same object back as
  // IDispatch.
  EXPECT_EQ(widget->child.get(), static_cast<_Widget*>(other.get()));
  Args none({});
  Variant result;
  ASSERT_EQ(Call(late, 0x68030002, DISPATCH_PROPERTYGET, none, &result), S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH);
  EXPECT_EQ(result.pdispVal, static_cast<IDispatch*>(other.get()));

  auto stranger = ComPtr<RecordingSink>::Adopt(new RecordingSink);
  Args wrong({Variant(static_cast<IDispatch*>(stranger.get()))}, true);
  UINT argErr = 9;
  // A RecordingSink is an IDispatch but not a Widget, so the putref is refused as a type mismatch
  // at argument 0.
  EXPECT_EQ(Call(late, 0x68030002, DISPATCH_PROPERTYPUTREF, wrong, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);

  Args nothing({Variant(static_cast<IDispatch*>(nullptr))}, true);
  // A null object is accepted and clears the child.
  ASSERT_EQ(Call(late, 0x68030002, DISPATCH_PROPERTYPUTREF, nothing), S_OK);
  EXPECT_FALSE(widget->child);
}

TEST_F(ObjectTest, AnArgumentThatThrowsFailsACallThroughTheTypeInformation) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(late->GetTypeInfo(0, 0, info.put()), S_OK);
  ThrowingObject thrower;
  VARIANT arg;
  VariantInit(&arg);
  // The throwing object goes where the putref expects an object, and the call through
  // ITypeInfo::Invoke must come back as E_FAIL with the child still unset.
  arg.vt = VT_UNKNOWN;
  arg.punkVal = &thrower;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &put, 1, 1};
  EXPECT_EQ(info->Invoke(late, 0x68030002, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(widget->child.get(), nullptr);
}

TEST(Creation, FailingConstructorFailsCleanlyAndCountsStayRight) {
  // objects counts live module objects; a constructor that throws must leave the count where it
  // was.
  const long before = comrt::ModuleCounts::objects;
  // A static field shared by every test, so it is set back to 0 once the failing cases are done.
  Widget::failConstruction = 53;
  EXPECT_THROW(comrt::Make<Widget>(), comrt::Error);
  EXPECT_EQ(comrt::ModuleCounts::objects, before);

  ComPtr<IClassFactory> factory;
  // With no factory held, the module can unload; holding one makes CanUnloadNow answer S_FALSE.
  EXPECT_EQ(comrt::CanUnloadNow(), S_OK);
  ASSERT_EQ(comrt::GetClassObject<Widget>(CLSID_Widget, IID_IClassFactory, reinterpret_cast<void**>(factory.put())),
            S_OK);
  EXPECT_EQ(comrt::CanUnloadNow(), S_FALSE) << "a factory a client holds keeps the module loaded";
  // A snapshot that includes the factory; every refused CreateInstance below must leave the count
  // at this value.
  const long withFactory = comrt::ModuleCounts::objects;
  void* out = reinterpret_cast<void*>(1);
  // The construction failure reaches the factory's caller as 0x800A0035 with its own error
  // information, and out is set to null.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID__Widget, &out), static_cast<HRESULT>(0x800A0035));
  EXPECT_EQ(out, nullptr);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  comrt::Bstr description;
  info->GetDescription(description.put());
  EXPECT_EQ(description.utf8(), "Widget cannot be made");
  EXPECT_EQ(comrt::ModuleCounts::objects, withFactory);
  Widget::failConstruction = 0;

  // Aggregation, a null out pointer and an interface the widget lacks are each refused.
  EXPECT_EQ(factory->CreateInstance(factory.get(), IID__Widget, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID__Widget, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(comrt::ModuleCounts::objects, withFactory);

  ComPtr<_Widget> made;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID__Widget, reinterpret_cast<void**>(made.put())), S_OK);
  // The server lock keeps the module loaded after both the factory and the object are gone.
  factory->LockServer(TRUE);
  factory.reset();
  EXPECT_EQ(comrt::ModuleCounts::objects, before + 1) << "the object alone";
  made.reset();
  EXPECT_EQ(comrt::CanUnloadNow(), S_FALSE) << "the server lock alone";
  // Instance gives the factory back so the lock can be released after the client's pointer was
  // dropped.
  IClassFactory* again = comrt::ClassFactory<Widget>::Instance();
  again->LockServer(FALSE);
  EXPECT_EQ(comrt::CanUnloadNow(), S_OK);
  EXPECT_EQ(again->Release(), 0u) << "a surplus release changes nothing";
  EXPECT_EQ(comrt::CanUnloadNow(), S_OK);

  // A class id other than CLSID_Widget is refused, and out is set to null.
  EXPECT_EQ(comrt::GetClassObject<Widget>(IID__Widget, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
}

class EventTest : public ObjectTest {
 protected:
  ComPtr<IConnectionPoint> point;
  // Runs after the fixture members are built, so widget already exists.
  void SetUp() override {
    ComPtr<IConnectionPointContainer> container = widget.As<IConnectionPointContainer>();
    ASSERT_EQ(container->FindConnectionPoint(IID___Widget, point.put()), S_OK);
  }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
  // returns a value.
  ComPtr<RecordingSink> Subscribe(DWORD& cookie) {
    auto sink = ComPtr<RecordingSink>::Adopt(new RecordingSink);
    EXPECT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    return sink;
  }
};

TEST_F(EventTest, RaisedToEverySinkInTurnEvenWhenOneFails) {
  DWORD first = 0, second = 0;
  ComPtr<RecordingSink> failing = Subscribe(first);
  ComPtr<RecordingSink> healthy = Subscribe(second);
  // Set after subscribing; it makes this sink answer the event with E_FAIL.
  failing->answer = E_FAIL;
  // Each connection gets its own cookie.
  EXPECT_NE(first, second);
  ASSERT_EQ(early->Notify(7, comrt::Bstr("hi").get()), S_OK) << "a failing sink does not fail the raiser";
  // Both sinks get the event as dispid 1, called as a method with the short and the string.
  for (RecordingSink* sink : {failing.get(), healthy.get()}) {
    ASSERT_EQ(sink->calls.size(), 1u);
    const auto& call = sink->calls[0];
    EXPECT_EQ(call.dispid, 1);
    EXPECT_EQ(call.flags, DISPATCH_METHOD);
    ASSERT_EQ(call.args.size(), 2u);
    EXPECT_EQ(call.args[0].vt, VT_I2);
    EXPECT_EQ(call.args[0].iVal, 7);
    EXPECT_EQ(call.args[1].vt, VT_BSTR);
    EXPECT_EQ(comrt::ToText(call.args[1]), u"hi") << "each sink gets its own arguments";
  }
  // After Unadvise only the healthy sink receives the second event, which is raised with a null
  // string.
  EXPECT_EQ(point->Unadvise(first), S_OK);
  early->Notify(8, nullptr);
  EXPECT_EQ(failing->calls.size(), 1u);
  EXPECT_EQ(healthy->calls.size(), 2u);
}

TEST_F(EventTest, SinkThatUnsubscribesWhileCalled) {
  DWORD first = 0, second = 0;
  ComPtr<RecordingSink> leaving = Subscribe(first);
  ComPtr<RecordingSink> staying = Subscribe(second);
  // The sink removes its own connection while it is being called; the other sink still receives
  // that same event, and the next event reaches only the sink that stayed.
  leaving->during = [&] { point->Unadvise(first); };
  early->Notify(1, nullptr);
  EXPECT_EQ(staying->calls.size(), 1u);
  early->Notify(2, nullptr);
  EXPECT_EQ(leaving->calls.size(), 1u);
  EXPECT_EQ(staying->calls.size(), 2u);
}

TEST_F(EventTest, HandlerThatDropsTheLastReferenceToTheSource) {
  DWORD cookie = 0;
  ComPtr<RecordingSink> sink = Subscribe(cookie);
  // detach moves the fixture's reference into raw, and the connection point is released too, so
  // the handler's Release drops the last reference while early still points at the object.
  _Widget* raw = widget.detach();
  point.reset();
  // The client lets go of the source from inside the handler; the raising member
  // must still finish on a live object (the sanitizer build checks it).
  sink->during = [&] {
    // exchange clears raw first, so the handler releases at most once even if it is called again.
    if (raw) std::exchange(raw, nullptr)->Release();
  };
  EXPECT_EQ(early->Notify(3, nullptr), S_OK);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(sink->calls.size(), 1u);
}

TEST_F(EventTest, AdviseAndUnadviseRefuseBadInput) {
  DWORD cookie = 5;
  // A null sink and a null cookie pointer are both refused.
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  auto sink = ComPtr<RecordingSink>::Adopt(new RecordingSink);
  EXPECT_EQ(point->Advise(sink.get(), nullptr), E_POINTER);
  ComPtr<IClassFactory> notASink;
  // The class factory does not implement the event interface, so Advise refuses it and sets the
  // cookie, which began at 5, to 0.
  comrt::GetClassObject<Widget>(CLSID_Widget, IID_IClassFactory, reinterpret_cast<void**>(notASink.put()));
  EXPECT_EQ(point->Advise(notASink.get(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  // Cookie 0, an unknown cookie and a cookie already removed are all refused.
  EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
  DWORD good = 0;
  point->Advise(sink.get(), &good);
  EXPECT_EQ(point->Unadvise(good), S_OK);
  EXPECT_EQ(point->Unadvise(good), CONNECT_E_NOCONNECTION) << "twice";

  ComPtr<IConnectionPoint> none;
  // _Widget is the incoming interface, not an event interface, so the container has no point for
  // it.
  EXPECT_EQ(widget->FindConnectionPoint(IID__Widget, none.put()), CONNECT_E_NOCONNECTION);
  IID iid{};
  point->GetConnectionInterface(&iid);
  EXPECT_TRUE(iid == IID___Widget);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(point->GetConnectionPointContainer(container.put()), S_OK);
  // The container the point reports is the widget itself, compared by IUnknown identity.
  EXPECT_EQ(container.As<IUnknown>().get(), widget.As<IUnknown>().get());
}

TEST_F(EventTest, EnumeratesPointsAndConnections) {
  DWORD cookie = 0;
  ComPtr<RecordingSink> sink = Subscribe(cookie);
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(connections.put()), S_OK);
  CONNECTDATA data[2]{};
  ULONG fetched = 0;
  // Asking for two entries when there is one connection returns S_FALSE with fetched set to 1.
  EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, cookie);
  // Each CONNECTDATA, and each point the enumerator lists, carries a reference that the caller
  // releases.
  data[0].pUnk->Release();
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(widget->EnumConnectionPoints(points.put()), S_OK);
  IConnectionPoint* listed = nullptr;
  // A null fetched pointer is allowed when asking for a single element.
  ASSERT_EQ(points->Next(1, &listed, nullptr), S_OK);
  EXPECT_EQ(listed, point.get());
  listed->Release();
}

}  // namespace
