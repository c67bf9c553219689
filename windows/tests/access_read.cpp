// Reads a window's accessibility tree through UI Automation's client side, as a screen reader would,
// from a process of its own: kiln_access_read.exe TITLE [invoke NAME] prints the window's element and
// each element below it, one a line, as
//   <control type>|<name>|enabled=<0|1>|focusable=<0|1>|focused=<0|1>
// then "buttons: " and the names that a search for buttons finds (where the client cannot search by a
// property, "buttons (no search by control type, <error>): " and those of the listing), and "client object: " with whether
// the client's COM object (CUIAutomation) can be made. Where it can (Windows; not Wine 8), it also
// prints the buttons that object finds ("client buttons: "), invokes the button named NAME ("invoked: ")
// and reads the progress bar's value ("progress: "). It ends with 1 when there is no such window or no
// provider answers for it.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "uia_client.h"

namespace {

using namespace kiln::wintest::uia;

constexpr int controlTypeProperty = 30003, nameProperty = 30005, hasKeyboardFocusProperty = 30008,
              isKeyboardFocusableProperty = 30009, isEnabledProperty = 30010;
constexpr int buttonType = 50000, progressBarType = 50012;
constexpr int invokePattern = 10000, rangeValuePattern = 10003;

std::string utf8(const wchar_t* w, int n = -1) {
  if (!w) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  std::string s(size_t(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), size, nullptr, nullptr);
  if (n < 0 && !s.empty()) s.pop_back();
  return s;
}

const char* typeName(int t) {
  switch (t) {
    case 50000:
      return "button";
    case 50002:
      return "check box";
    case 50005:
      return "hyperlink";
    case 50007:
      return "list item";
    case 50012:
      return "progress bar";
    case 50020:
      return "text";
    case 50032:
      return "window";
  }
  return "other";
}

struct Reader {
  Client api;

  std::string text(HUIANODE n, int property) {
    VARIANT v;
    VariantInit(&v);
    std::string out;
    if (SUCCEEDED(api.getPropertyValue(n, property, &v)) && v.vt == VT_BSTR) out = utf8(v.bstrVal, int(SysStringLen(v.bstrVal)));
    VariantClear(&v);
    return out;
  }
  int number(HUIANODE n, int property) {
    VARIANT v;
    VariantInit(&v);
    int out = -1;
    if (SUCCEEDED(api.getPropertyValue(n, property, &v)) && v.vt == VT_I4) out = v.lVal;
    VariantClear(&v);
    return out;
  }
  int flag(HUIANODE n, int property) {
    VARIANT v;
    VariantInit(&v);
    int out = -1;
    if (SUCCEEDED(api.getPropertyValue(n, property, &v)) && v.vt == VT_BOOL) out = v.boolVal ? 1 : 0;
    VariantClear(&v);
    return out;
  }
  std::string line(HUIANODE n) {
    return std::string(typeName(number(n, controlTypeProperty))) + "|" + text(n, nameProperty) +
           "|enabled=" + std::to_string(flag(n, isEnabledProperty)) +
           "|focusable=" + std::to_string(flag(n, isKeyboardFocusableProperty)) +
           "|focused=" + std::to_string(flag(n, hasKeyboardFocusProperty));
  }

  // The descendants of root that meet the condition, in the tree's order; the search's failure in hr.
  std::vector<HUIANODE> findAll(HUIANODE root, Condition* condition, HRESULT& hr) {
    Condition always{conditionTrue};
    CacheRequest cache{&always, scopeElement, nullptr, 0, nullptr, 0, 1};
    FindParams params{-1, FALSE, TRUE, condition};
    SAFEARRAY *found = nullptr, *offsets = nullptr, *structures = nullptr;
    std::vector<HUIANODE> out;
    hr = api.find(root, &params, &cache, &found, &offsets, &structures);
    if (FAILED(hr)) return out;
    if (found) {
      LONG lo = 0, hi = -1;
      SafeArrayGetLBound(found, 1, &lo);
      SafeArrayGetUBound(found, 1, &hi);
      LONG column = 0;
      SafeArrayGetLBound(found, 2, &column);
      for (LONG i = lo; i <= hi; i++) {
        LONG at[2] = {i, column};
        VARIANT v;
        VariantInit(&v);
        HUIANODE n = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(found, at, &v)) && SUCCEEDED(api.nodeFromVariant(&v, &n))) out.push_back(n);
        // The node holds its own reference: the variant's is given up with the array.
      }
      SafeArrayDestroy(found);
    }
    if (offsets) SafeArrayDestroy(offsets);
    if (structures) SafeArrayDestroy(structures);
    return out;
  }
};

// The elements of the given control type below element, through the client's COM object.
std::vector<Element*> elementsOf(Automation* a, Element* element, int type) {
  std::vector<Element*> out;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = type;
  IUnknown* condition = nullptr;
  ElementArray* found = nullptr;
  if (SUCCEEDED(a->CreatePropertyCondition(controlTypeProperty, v, &condition)) && condition &&
      SUCCEEDED(element->FindAll(scopeDescendants, condition, &found)) && found) {
    int n = 0;
    found->get_Length(&n);
    for (int i = 0; i < n; i++) {
      Element* e = nullptr;
      if (SUCCEEDED(found->GetElement(i, &e)) && e) out.push_back(e);
    }
    found->Release();
  }
  if (condition) condition->Release();
  return out;
}

std::string nameOf(Element* e) {
  VARIANT v;
  VariantInit(&v);
  std::string out;
  if (SUCCEEDED(e->GetCurrentPropertyValue(nameProperty, &v)) && v.vt == VT_BSTR) out = utf8(v.bstrVal, int(SysStringLen(v.bstrVal)));
  VariantClear(&v);
  return out;
}

// Prints "client buttons: ..." and "progress: <percent>", and with a name to invoke
// "invoked: <name>" (or "not invoked: <why>").
void clientSide(Automation* a, HWND window, const std::string& invoke) {
  Element* root = nullptr;
  HRESULT hr = a->ElementFromHandle(window, &root);
  if (FAILED(hr) || !root) {
    std::printf("client element: none (0x%08lx)\n", (unsigned long)hr);
    return;
  }
  std::string names;
  bool invoked = false;
  for (Element* e : elementsOf(a, root, buttonType)) {
    std::string name = nameOf(e);
    names += (names.empty() ? "" : ", ") + name;
    if (!invoke.empty() && name == invoke && !invoked) {
      InvokePattern* p = nullptr;
      hr = e->GetCurrentPatternAs(invokePattern, iidInvokePattern, reinterpret_cast<void**>(&p));
      if (SUCCEEDED(hr) && p) {
        hr = p->Invoke();
        p->Release();
      }
      if (SUCCEEDED(hr)) {
        std::printf("invoked: %s\n", name.c_str());
      } else {
        std::printf("not invoked: 0x%08lx\n", (unsigned long)hr);
      }
      invoked = true;
    }
    e->Release();
  }
  std::printf("client buttons: %s\n", names.c_str());
  if (!invoke.empty() && !invoked) std::printf("not invoked: no button named %s\n", invoke.c_str());
  for (Element* e : elementsOf(a, root, progressBarType)) {
    RangeValuePattern* p = nullptr;
    double v = -1;
    if (SUCCEEDED(e->GetCurrentPatternAs(rangeValuePattern, iidRangeValuePattern, reinterpret_cast<void**>(&p))) && p) {
      p->get_CurrentValue(&v);
      p->Release();
      std::printf("progress: %g\n", v);
    }
    e->Release();
  }
  root->Release();
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiln_access_read TITLE [invoke NAME]\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HWND window = FindWindowW(nullptr, argv[1]);
  if (!window) {
    std::printf("no window named %s\n", utf8(argv[1]).c_str());
    return 1;
  }
  Reader r;
  if (!r.api.load()) {
    std::printf("uiautomationcore.dll lacks the client's node functions\n");
    return 1;
  }
  HUIANODE root = nullptr;
  HRESULT hr = r.api.nodeFromHandle(window, &root);
  if (FAILED(hr) || !root) {
    std::printf("no element for the window: 0x%08lx\n", (unsigned long)hr);
    return 1;
  }
  std::printf("%s\n", r.line(root).c_str());
  Condition always{conditionTrue};
  std::string seen;  // the buttons of the whole listing
  for (HUIANODE n : r.findAll(root, &always, hr)) {
    std::printf("%s\n", r.line(n).c_str());
    if (r.number(n, controlTypeProperty) == buttonType) seen += (seen.empty() ? "" : ", ") + r.text(n, nameProperty);
    r.api.nodeRelease(n);
  }
  if (FAILED(hr)) {
    std::printf("no search: 0x%08lx\n", (unsigned long)hr);
    return 1;
  }
  // The search for buttons by their control type; Wine's client searches by no property yet, and the
  // buttons are then those of the whole listing.
  PropertyCondition buttons{conditionProperty, controlTypeProperty, {}, 0};
  VariantInit(&buttons.value);
  buttons.value.vt = VT_I4;
  buttons.value.lVal = buttonType;
  std::string names;
  for (HUIANODE n : r.findAll(root, reinterpret_cast<Condition*>(&buttons), hr)) {
    names += (names.empty() ? "" : ", ") + r.text(n, nameProperty);
    r.api.nodeRelease(n);
  }
  if (SUCCEEDED(hr)) {
    std::printf("buttons: %s\n", names.c_str());
  } else {
    std::printf("buttons (no search by control type, 0x%08lx): %s\n", (unsigned long)hr, seen.c_str());
  }
  r.api.nodeRelease(root);

  // The client's COM object, where the system has it: the buttons it finds, "Build my kiln" (or the
  // name given after "invoke") invoked, the progress bar's value.
  Automation* automation = nullptr;
  hr = CoCreateInstance(clsidAutomation, nullptr, CLSCTX_INPROC_SERVER, iidAutomation, reinterpret_cast<void**>(&automation));
  if (FAILED(hr) || !automation) {
    std::printf("client object: none (0x%08lx)\n", (unsigned long)hr);
  } else {
    std::printf("client object: available\n");
    clientSide(automation, window, argc > 3 && std::wstring(argv[2]) == L"invoke" ? utf8(argv[3]) : "");
    automation->Release();
  }
  std::fflush(stdout);
  return 0;
}
