/*
 * Serves an in-memory LibraryData description as COM ITypeLib and ITypeInfo objects. TypeLib keeps
 * the data alive through a shared pointer and builds a new TypeInfo on each GetTypeInfo call. Each
 * TypeInfo holds the library that made it, so the data it points into outlives it. A reference
 * from one type to another is an HREFTYPE of one of three forms: a plain index into the same
 * library, an index into the built-in IUnknown/IDispatch library marked with kBuiltinRef, or a
 * dual interface's vtable view marked with kVtableRef; GetRefTypeInfo decodes all three.
 * TypeInfoOfDeclaration gathers a type and the types its parameters refer to into a one-off
 * library and returns that type's entry.
 */
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <utility>

#include "com/boundary.h"
#include "com/dispatch.h"
#include "com/implements.h"
#include "com/variant.h"

namespace comrt {

namespace {

// References to types of the built-in library (IUnknown, IDispatch) carry this bit;
// a reference to the vtable view of a dual interface carries the other.
constexpr HREFTYPE kBuiltinRef = 0x10000;
constexpr HREFTYPE kVtableRef = 0x20000;
// GetRefTypeOfImplType's index for the vtable view of a dual interface.
constexpr UINT kVtableImplType = 0xFFFFFFFF;

// Built once, on first use, as a function-local static. IUnknown is index 0 and IDispatch is index
// 1; the kBuiltinRef values that RefOf makes are indices into this list.
const LibraryData& BuiltinLibraryData() {
  static const LibraryData data = [] {
    LibraryData lib;
    lib.name = "stdole";
    lib.libid = LIBID_stdole;
    lib.major = 2;
    lib.minor = 0;
    TypeData unknown;
    unknown.name = "IUnknown";
    unknown.guid = IID_IUnknown;
    unknown.kind = TypeKind::Interface;
    unknown.flags = TYPEFLAG_FHIDDEN;
    unknown.major = 0;
    // Copying IUnknown gives IDispatch the same kind, hidden flag and version, so only its name,
    // guid and base differ.
    TypeData dispatch = unknown;
    dispatch.name = "IDispatch";
    dispatch.guid = IID_IDispatch;
    dispatch.base = "IUnknown";
    lib.types = {unknown, dispatch};
    return lib;
  }();
  return data;
}

// Declared here and defined after TypeLib, because it has to construct a TypeLib.
ComPtr<ITypeLib> BuiltinLibrary();

// A dual interface has two views, as a loaded library describes it: the dispatch
// view (TKIND_DISPATCH, members as IDispatch sees them: the result of a member is
// its retval, not an HRESULT), which the library and objects hand out, and the
// vtable view (TKIND_INTERFACE, the members as C++ declares them), reached from
// the dispatch view through GetRefTypeOfImplType(-1).
class TypeInfo final : public Implements<ITypeInfo> {
 public:
  // Precondition: index < library.types.size(); the callers check it. The vtable flag is forced
  // off for any kind but Dual, so vtableView_ is only ever true for a dual interface.
  TypeInfo(ComPtr<ITypeLib> owner, const LibraryData& library, UINT index, bool vtableView = false)
      : owner_(std::move(owner)),
        library_(library),
        index_(index),
        type_(library.types[index]),
        vtableView_(vtableView && type_.kind == TypeKind::Dual) {}

  // The caller frees the result with ReleaseTypeAttr. Seven vtable slots are IUnknown's three plus
  // IDispatch's four.
  HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
    if (ppTypeAttr == nullptr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TYPEATTR{};
    if (a == nullptr) return E_OUTOFMEMORY;
    a->guid = type_.guid;
    a->lcid = library_.lcid;
    a->memidConstructor = MEMBERID_NIL;
    a->memidDestructor = MEMBERID_NIL;
    a->cbSizeInstance = sizeof(void*);
    a->cbAlignment = alignof(void*);
    a->wTypeFlags = type_.flags;
    a->wMajorVerNum = type_.major;
    a->wMinorVerNum = type_.minor;
    a->cImplTypes = static_cast<WORD>(ImplCount());
    switch (type_.kind) {
      case TypeKind::Dual:
        a->typekind = vtableView_ ? TKIND_INTERFACE : TKIND_DISPATCH;
        a->cFuncs = static_cast<WORD>(type_.members.size());
        // Only the vtable view adds one slot per member. For example, a dual with 2 members on a
        // 64-bit build gives (7 + 2) * 8 = 72 bytes in the vtable view and 7 * 8 = 56 in the
        // dispatch view.
        a->cbSizeVft = static_cast<WORD>((7 + (vtableView_ ? type_.members.size() : 0)) * sizeof(void*));
        break;
      case TypeKind::DispInterface:
        a->typekind = TKIND_DISPATCH;
        a->cFuncs = static_cast<WORD>(type_.members.size());
        a->cbSizeVft = 7 * sizeof(void*);
        break;
      case TypeKind::CoClass:
        a->typekind = TKIND_COCLASS;
        break;
      case TypeKind::Interface:
        a->typekind = TKIND_INTERFACE;
        // A plain interface counts IUnknown's 3 slots whatever its members, except one named
        // IDispatch, which counts 7.
        a->cbSizeVft = static_cast<WORD>((type_.name == "IDispatch" ? 7 : 3) * sizeof(void*));
        break;
    }
    *ppTypeAttr = a;
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* p) override { delete p; }

  // The dispatch view drops the retval parameter and reports what it points at as the result. The
  // vtable view keeps every parameter and reports VT_HRESULT. For example, a member (index,
  // [retval] value) gives cParams 1 in the dispatch view and 2 in the vtable view.
  HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
    if (ppFuncDesc == nullptr) return E_INVALIDARG;
    *ppFuncDesc = nullptr;
    if (index >= type_.members.size()) return TYPE_E_ELEMENTNOTFOUND;
    const MemberInfo& m = type_.members[index];
    const ParamInfo* retval = vtableView_ ? nullptr : m.Retval();
    // When there is a retval, the count leaves out the last parameter; the format's parser accepts
    // a retval only in last place.
    const size_t count = retval ? m.params.size() - 1 : m.params.size();
    // The block stays in a unique_ptr until the very end. An allocation that throws part way
    // therefore frees what was built, and *ppFuncDesc stays null.
    return Boundary("", GUID_NULL, [&] {
      auto block = std::make_unique<FuncDescBlock>();
      FUNCDESC& f = block->desc;
      f.memid = m.dispid;
      f.funckind = vtableView_ ? FUNC_PUREVIRTUAL : FUNC_DISPATCH;
      f.invkind = static_cast<INVOKEKIND>(m.kind);
      f.callconv = CC_STDCALL;
      f.cParams = static_cast<SHORT>(count);
      // Both views of a dual interface give the member's vtable entry.
      f.oVft = type_.kind == TypeKind::Dual ? static_cast<SHORT>(m.slot * sizeof(void*)) : 0;
      block->params = new ELEMDESC[count + 1]{};
      // Each describe call takes at most two TYPEDESCs from this array, because the chain is
      // capped at two pointers. There are at most params + 1 such calls, so 3 * (params + 1) never
      // runs out.
      block->types = new TYPEDESC[3 * (m.params.size() + 1)]{};
      size_t nextType = 0;
      // The chain VT_PTR -> ... -> base, built in the block's own TYPEDESCs; the
      // result of the dispatch view is what its retval points at.
      auto describe = [&](const ParamInfo& p, int indirection, TYPEDESC* at) {
        // For example, a VT_BSTR with indirection 2 becomes VT_PTR -> types[0] = VT_PTR ->
        // types[1] = VT_BSTR. The root lives in the ELEMDESC itself.
        for (int k = 0; k < indirection && k < 2; ++k) {
          at->vt = VT_PTR;
          at->lptdesc = &block->types[nextType++];
          at = at->lptdesc;
        }
        at->vt = p.vt;
        // A name that neither library knows gets 0xFFFFFFFF from RefOf.
        if (p.vt == VT_USERDEFINED) at->hreftype = RefOf(p.typeName);
      };
      if (vtableView_) {
        f.elemdescFunc.tdesc.vt = VT_HRESULT;
      } else if (retval) {
        // A [retval] BSTR* has indirection 1, so the result is described as a plain VT_BSTR. An
        // indirection of 0 gives -1, which adds no VT_PTR.
        describe(*retval, retval->indirection - 1, &f.elemdescFunc.tdesc);
      } else {
        f.elemdescFunc.tdesc.vt = VT_VOID;
      }
      for (size_t i = 0; i < count; ++i) {
        const ParamInfo& p = m.params[i];
        ELEMDESC& e = block->params[i];
        describe(p, p.indirection, &e.tdesc);
        // Only the vtable view reaches this branch, because the dispatch view's count stops before
        // the retval.
        if (p.retval) {
          e.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
        } else if (p.indirection > 0) {
          e.paramdesc.wParamFlags = PARAMFLAG_FIN | PARAMFLAG_FOUT;
        } else {
          e.paramdesc.wParamFlags = PARAMFLAG_FIN;
        }
      }
      // This points into the block's own array, which ReleaseFuncDesc frees together with the
      // FUNCDESC.
      f.lprgelemdescParam = block->params;
      *ppFuncDesc = &block.release()->desc;
    });
  }
  // The cast back to the block is valid because desc sits at offset 0, as the static_assert below
  // checks.
  void ReleaseFuncDesc(FUNCDESC* p) override { delete reinterpret_cast<FuncDescBlock*>(p); }

  // No type here describes variables, so every index is out of range.
  HRESULT GetVarDesc(UINT, VARDESC** ppVarDesc) override {
    if (ppVarDesc) *ppVarDesc = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  void ReleaseVarDesc(VARDESC*) override {}

  // The member's name comes first, then each named parameter in order. A nameless parameter is
  // skipped, which shifts the later names forward. The dispatch view also leaves out the retval.
  // The list is cut at cMaxNames.
  HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override {
    if (rgBstrNames == nullptr || pcNames == nullptr) return E_INVALIDARG;
    // ByDispid takes the first member with that dispid. A property get and put that share a dispid
    // both resolve to whichever is listed first.
    const MemberInfo* m = ByDispid(memid);
    if (m == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    return Boundary("", GUID_NULL, [&] {
      std::vector<const std::string*> names{&m->name};
      for (const ParamInfo& p : m->params)
        if (!p.name.empty() && (vtableView_ || !p.retval)) names.push_back(&p.name);
      // All made before any is handed out, so that running out of memory half way
      // leaves the caller nothing to free.
      std::vector<Bstr> made;
      for (size_t n = 0; n < names.size() && n < cMaxNames; ++n) made.emplace_back(*names[n]);
      for (size_t n = 0; n < made.size(); ++n) rgBstrNames[n] = made[n].detach();
      *pcNames = static_cast<UINT>(made.size());
    });
  }

  // Index -1 on the dispatch view of a dual yields kVtableRef | index_, which GetRefTypeInfo turns
  // into the vtable view. On the vtable view itself, -1 falls through to the range check and
  // fails.
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override {
    if (pRefType == nullptr) return E_INVALIDARG;
    if (index == kVtableImplType && type_.kind == TypeKind::Dual && !vtableView_) {
      *pRefType = kVtableRef | index_;
      return S_OK;
    }
    if (index >= ImplCount()) return TYPE_E_ELEMENTNOTFOUND;
    // For a coclass, impl type 0 is the default interface and 1 is the source interface.
    if (type_.kind == TypeKind::CoClass) {
      *pRefType = RefOf(index == 0 ? type_.defaultInterface : type_.sourceInterface);
    } else {
      *pRefType = RefOf(type_.base);
    }
    return S_OK;
  }

  // A coclass's source interface carries both the default and the source flag. Interfaces carry no
  // flags.
  HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
    if (pImplTypeFlags == nullptr) return E_INVALIDARG;
    if (index >= ImplCount()) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = type_.kind != TypeKind::CoClass ? 0
                      : index == 0                    ? IMPLTYPEFLAG_FDEFAULT
                                                      : IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    return S_OK;
  }

  HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
    return DispatchGetIDsOfNames(type_, rgszNames, cNames, pMemId);
  }

  // pvInstance is used as an IDispatch*, so the caller must pass an instance of this dual
  // interface. Find matches both the dispid and the invoke flags. A member with its own call goes
  // through the shared dispatch path against this type's description.
  HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    if (pvInstance == nullptr) return E_INVALIDARG;
    if (type_.kind != TypeKind::Dual) return E_NOTIMPL;
    const MemberInfo* member = type_.Find(memid, wFlags);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    auto* instance = static_cast<IDispatch*>(pvInstance);
    if (member->call != nullptr)
      return DispatchInvoke(instance, type_, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    // A library read from a file has no calls of its own: the instance of a dual
    // interface reaches the same member through its IDispatch entry. An instance
    // whose IDispatch hands the call back here has no other way to it, and the
    // second pass on the thread refuses it instead of recursing.
    thread_local const void* forwarding = nullptr;
    if (forwarding == pvInstance) return DISP_E_MEMBERNOTFOUND;
    // The previous value is saved and put back afterwards. A forward of one instance nested inside
    // the forward of another then still works, and the outer guard is restored when the inner call
    // returns.
    const void* const outer = std::exchange(forwarding, pvInstance);
    const HRESULT result =
        instance->Invoke(memid, IID_NULL, library_.lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    forwarding = outer;
    return result;
  }

  // MEMBERID_NIL names the type itself; any other id names the first member with that dispid.
  // There is never a doc string or help file.
  HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                           BSTR* pBstrHelpFile) override {
    const std::string* name = &type_.name;
    if (memid != MEMBERID_NIL) {
      const MemberInfo* m = ByDispid(memid);
      if (m == nullptr) return TYPE_E_ELEMENTNOTFOUND;
      name = &m->name;
    }
    return Boundary("", GUID_NULL, [&] {
      if (pBstrName) *pBstrName = AllocBstr(*name);
      if (pBstrDocString) *pBstrDocString = nullptr;
      if (pdwHelpContext) *pdwHelpContext = 0;
      if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    });
  }

  // The builtin bit is tested first. The unresolvable 0xFFFFFFFF from RefOf carries both bits, so
  // it becomes index 0xFFFEFFFF in the built-in library, which that library rejects as not found.
  // Plain values are indices handed to the owning library.
  HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (hRefType & kBuiltinRef) return BuiltinLibrary()->GetTypeInfo(hRefType & ~kBuiltinRef, ppTInfo);
    if (hRefType & kVtableRef) {
      const UINT index = hRefType & ~kVtableRef;
      if (index >= library_.types.size() || library_.types[index].kind != TypeKind::Dual)
        return TYPE_E_ELEMENTNOTFOUND;
      *ppTInfo = new (std::nothrow) TypeInfo(owner_, library_, index, true);
      return *ppTInfo ? S_OK : E_OUTOFMEMORY;
    }
    return owner_->GetTypeInfo(hRefType, ppTInfo);
  }

  HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override {
    if (ppTLib == nullptr) return E_INVALIDARG;
    *ppTLib = ComPtr<ITypeLib>(owner_).detach();
    if (pIndex) *pIndex = index_;
    return S_OK;
  }

  HRESULT GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CreateInstance(IUnknown*, REFIID, void** ppvObj) override {
    if (ppvObj) *ppvObj = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetMops(MEMBERID, BSTR* pBstrMops) override {
    if (pBstrMops) *pBstrMops = nullptr;
    return E_NOTIMPL;
  }

 private:
  // FUNCDESC comes first so that the pointer handed out is the block's.
  struct FuncDescBlock {
    FUNCDESC desc{};
    ELEMDESC* params = nullptr;
    TYPEDESC* types = nullptr;
    ~FuncDescBlock() {
      delete[] params;
      delete[] types;
    }
  };
  static_assert(offsetof(FuncDescBlock, desc) == 0);

  // A coclass has its default interface plus an optional source interface. Any other type has one
  // impl type if it names a base and none otherwise.
  UINT ImplCount() const {
    if (type_.kind == TypeKind::CoClass) return type_.sourceInterface.empty() ? 1 : 2;
    return type_.base.empty() ? 0 : 1;
  }

  const MemberInfo* ByDispid(MEMBERID memid) const {
    for (const MemberInfo& m : type_.members)
      if (m.dispid == memid) return &m;
    return nullptr;
  }

  // The library's own types are searched first, so a type of its own named IDispatch shadows the
  // built-in one.
  HREFTYPE RefOf(const std::string& name) const {
    const int own = library_.IndexOf(name);
    if (own >= 0) return static_cast<HREFTYPE>(own);
    const int builtin = BuiltinLibraryData().IndexOf(name);
    if (builtin >= 0) return kBuiltinRef | static_cast<HREFTYPE>(builtin);
    return 0xFFFFFFFF;  // GetRefTypeInfo answers TYPE_E_ELEMENTNOTFOUND
  }

  ComPtr<ITypeLib> owner_;
  const LibraryData& library_;  // owned by owner_
  UINT index_;
  // type_ refers into library_.types, which is const once the TypeLib exists, so the reference
  // never moves.
  const TypeData& type_;
  bool vtableView_;
};

// shared_ is declared before data_, so data_ binds to a live object. Reversing the two fields
// would make data_ bind before shared_ is set.
class TypeLib final : public Implements<ITypeLib> {
 public:
  TypeLib(std::shared_ptr<const LibraryData> data, ComPtr<IUnknown> module)
      : shared_(std::move(data)), data_(*shared_), module_(std::move(module)) {}

  UINT GetTypeInfoCount() override { return static_cast<UINT>(data_.types.size()); }

  // Each call builds a new TypeInfo. A dual always comes out in its dispatch view.
  HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (index >= data_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ppTInfo = new (std::nothrow) TypeInfo(ComPtr<ITypeLib>(this), data_, index);
    return *ppTInfo ? S_OK : E_OUTOFMEMORY;
  }

  // Dual and DispInterface both report TKIND_DISPATCH, matching what GetTypeAttr gives a dual's
  // dispatch view.
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
    if (pTKind == nullptr) return E_INVALIDARG;
    if (index >= data_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
    switch (data_.types[index].kind) {
      case TypeKind::CoClass:
        *pTKind = TKIND_COCLASS;
        break;
      case TypeKind::Interface:
        *pTKind = TKIND_INTERFACE;
        break;
      default:
        *pTKind = TKIND_DISPATCH;
    }
    return S_OK;
  }

  // When several types share a guid, the first in the list wins.
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
    if (ppTinfo == nullptr) return E_INVALIDARG;
    *ppTinfo = nullptr;
    for (UINT i = 0; i < data_.types.size(); ++i)
      if (data_.types[i].guid == guid) return GetTypeInfo(i, ppTinfo);
    return TYPE_E_ELEMENTNOTFOUND;
  }

  HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) override {
    if (ppTLibAttr == nullptr) return E_INVALIDARG;
    auto* a = new (std::nothrow) TLIBATTR{};
    if (a == nullptr) return E_OUTOFMEMORY;
    a->guid = data_.libid;
    a->lcid = data_.lcid;
    a->syskind = data_.syskind;
    a->wMajorVerNum = data_.major;
    a->wMinorVerNum = data_.minor;
    a->wLibFlags = data_.flags;
    *ppTLibAttr = a;
    return S_OK;
  }
  void ReleaseTLibAttr(TLIBATTR* p) override { delete p; }

  HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                           BSTR* pBstrHelpFile) override {
    // Index -1 means the library itself; any other negative index, or one past the end, is not
    // found.
    if (index != -1 && (index < 0 || static_cast<size_t>(index) >= data_.types.size())) return TYPE_E_ELEMENTNOTFOUND;
    const std::string& name = index == -1 ? data_.name : data_.types[index].name;
    return Boundary("", GUID_NULL, [&] {
      if (pBstrName) *pBstrName = AllocBstr(name);
      if (pBstrDocString) *pBstrDocString = nullptr;
      if (pdwHelpContext) *pdwHelpContext = 0;
      if (pBstrHelpFile) *pBstrHelpFile = nullptr;
    });
  }

  // The result is TRUE when any type's name matches, or any member of any type, by NamesEqual.
  HRESULT IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) override {
    if (szNameBuf == nullptr || pfName == nullptr) return E_INVALIDARG;
    *pfName = FALSE;
    for (const TypeData& t : data_.types) {
      if (NamesEqual(szNameBuf, t.name) || t.FindByName(szNameBuf)) *pfName = TRUE;
    }
    return S_OK;
  }

  HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT* pcFound) override {
    if (pcFound) *pcFound = 0;
    return E_NOTIMPL;
  }

  HRESULT GetTypeComp(ITypeComp** ppTComp) override {
    if (ppTComp) *ppTComp = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::shared_ptr<const LibraryData> shared_;
  const LibraryData& data_;
  ComPtr<IUnknown> module_;  // keeps the server that handed this library out loaded
};

// Each call creates a new TypeLib over a copy of the static data.
ComPtr<ITypeLib> BuiltinLibrary() { return CreateTypeLib(BuiltinLibraryData()); }

}  // namespace

ComPtr<ITypeLib> CreateTypeLib(LibraryData library) {
  return CreateTypeLib(std::make_shared<const LibraryData>(std::move(library)), nullptr);
}

ComPtr<ITypeLib> CreateTypeLib(std::shared_ptr<const LibraryData> library, ComPtr<IUnknown> module) {
  // This uses plain new, so running out of memory throws std::bad_alloc instead of returning an
  // error.
  return ComPtr<ITypeLib>::Adopt(new TypeLib(std::move(library), std::move(module)));
}

// A depth-first walk over the parameter references, using a stack. seen is keyed on each
// parameter's type name, so every name is added at most once, and a reference back to the root
// adds nothing. The root is pushed first and popped first, so it is index 0, and RefOf later
// resolves the other types by name within this library.
ComPtr<ITypeInfo> TypeInfoOfDeclaration(const TypeData& root, ComPtr<IUnknown> module) {
  LibraryData library;
  library.name = root.name;
  std::vector<const TypeData*> pending{&root};
  std::set<std::string> seen{root.name};
  while (!pending.empty()) {
    const TypeData* t = pending.back();
    pending.pop_back();
    library.types.push_back(*t);
    for (const MemberInfo& m : t->members)
      for (const ParamInfo& p : m.params)
        if (p.ref && seen.insert(p.typeName).second) pending.push_back(&p.ref());
  }
  ComPtr<ITypeInfo> info;
  // If GetTypeInfo fails, info stays empty and the caller receives a null pointer.
  CreateTypeLib(std::make_shared<const LibraryData>(std::move(library)), std::move(module))->GetTypeInfo(0, info.put());
  return info;
}

}  // namespace comrt
