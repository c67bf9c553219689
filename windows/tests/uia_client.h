// UI Automation's client side as mingw-w64's headers lack it: the node functions of uiautomationcore.dll
// (a window's element, a search of its descendants, a property's value), which are what Wine implements
// of the client and exist on Windows too; and the first methods of the client's COM object
// (CUIAutomation), which Windows has and Wine 8 does not, each table in the order of its methods (the
// methods not called are placeholders that keep the places).
#pragma once

#include <windows.h>
#include <ole2.h>

namespace kiln::wintest::uia {

DECLARE_HANDLE(HUIANODE);

enum TreeScope { scopeElement = 1, scopeChildren = 2, scopeDescendants = 4 };
enum ConditionType { conditionTrue = 0, conditionFalse = 1, conditionProperty = 2 };

struct Condition {
  int type;
};
struct PropertyCondition {
  int type;
  int property;
  VARIANT value;
  int flags;
};
struct CacheRequest {
  Condition* view;
  int scope;
  int* properties;
  int propertyCount;
  int* patterns;
  int patternCount;
  int elementMode;  // 1: full
};
struct FindParams {
  int maxDepth;
  BOOL findFirst;
  BOOL excludeRoot;
  Condition* condition;
};

struct Client {
  HRESULT(WINAPI* nodeFromHandle)(HWND, HUIANODE*) = nullptr;
  HRESULT(WINAPI* getPropertyValue)(HUIANODE, int, VARIANT*) = nullptr;
  BOOL(WINAPI* nodeRelease)(HUIANODE) = nullptr;
  HRESULT(WINAPI* find)(HUIANODE, FindParams*, CacheRequest*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**) = nullptr;
  HRESULT(WINAPI* nodeFromVariant)(VARIANT*, HUIANODE*) = nullptr;

  // Loads the library's functions; false when one is missing.
  bool load() {
    HMODULE m = LoadLibraryW(L"uiautomationcore.dll");
    if (!m) return false;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(m, name)));
      return fn != nullptr;
    };
    return get(nodeFromHandle, "UiaNodeFromHandle") && get(getPropertyValue, "UiaGetPropertyValue") &&
           get(nodeRelease, "UiaNodeRelease") && get(find, "UiaFind") &&
           get(nodeFromVariant, "UiaHUiaNodeFromVariant");
  }
};

constexpr CLSID clsidAutomation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr IID iidAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr IID iidInvokePattern = {0xfb377fbe, 0x8ea6, 0x46d5, {0x9c, 0x73, 0x64, 0x99, 0x64, 0x2d, 0x30, 0x59}};
constexpr IID iidRangeValuePattern = {0x59213f4f, 0x7346, 0x49e5, {0xb1, 0x20, 0x80, 0x55, 0x59, 0x87, 0xa1, 0x48}};

#define KILN_SLOT(n) virtual HRESULT STDMETHODCALLTYPE slot##n() = 0
struct Element;
struct ElementArray : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Length(int* n) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetElement(int i, Element** e) = 0;
};
struct Element : IUnknown {
  KILN_SLOT(0);  // SetFocus
  KILN_SLOT(1);  // GetRuntimeId
  KILN_SLOT(2);  // FindFirst
  virtual HRESULT STDMETHODCALLTYPE FindAll(int scope, IUnknown* condition, ElementArray** found) = 0;
  KILN_SLOT(4);  // FindFirstBuildCache
  KILN_SLOT(5);  // FindAllBuildCache
  KILN_SLOT(6);  // BuildUpdatedCache
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int property, VARIANT* v) = 0;
  KILN_SLOT(8);   // GetCurrentPropertyValueEx
  KILN_SLOT(9);   // GetCachedPropertyValue
  KILN_SLOT(10);  // GetCachedPropertyValueEx
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(int pattern, REFIID riid, void** out) = 0;
};
struct Automation : IUnknown {
  KILN_SLOT(0);  // CompareElements
  KILN_SLOT(1);  // CompareRuntimeIds
  KILN_SLOT(2);  // GetRootElement
  virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(HWND hwnd, Element** e) = 0;
  KILN_SLOT(4);   // ElementFromPoint
  KILN_SLOT(5);   // GetFocusedElement
  KILN_SLOT(6);   // GetRootElementBuildCache
  KILN_SLOT(7);   // ElementFromHandleBuildCache
  KILN_SLOT(8);   // ElementFromPointBuildCache
  KILN_SLOT(9);   // GetFocusedElementBuildCache
  KILN_SLOT(10);  // CreateTreeWalker
  KILN_SLOT(11);  // get_ControlViewWalker
  KILN_SLOT(12);  // get_ContentViewWalker
  KILN_SLOT(13);  // get_RawViewWalker
  KILN_SLOT(14);  // get_RawViewCondition
  KILN_SLOT(15);  // get_ControlViewCondition
  KILN_SLOT(16);  // get_ContentViewCondition
  KILN_SLOT(17);  // CreateCacheRequest
  KILN_SLOT(18);  // CreateTrueCondition
  KILN_SLOT(19);  // CreateFalseCondition
  virtual HRESULT STDMETHODCALLTYPE CreatePropertyCondition(int property, VARIANT value, IUnknown** condition) = 0;
};
struct InvokePattern : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
struct RangeValuePattern : IUnknown {
  KILN_SLOT(0);  // SetValue
  virtual HRESULT STDMETHODCALLTYPE get_CurrentValue(double* v) = 0;
};
#undef KILN_SLOT

}  // namespace kiln::wintest::uia
