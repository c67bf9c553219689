// The node functions of UI Automation's client side (uiautomationcore.dll), which mingw-w64's headers do
// not declare: a window's element, a search of its descendants, a property's value. They are what Wine
// implements of the client; they exist on Windows too.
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

}  // namespace kiln::wintest::uia
