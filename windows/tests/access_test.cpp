// The UI Automation provider's own objects, called as UI Automation calls them (Wine's client reaches
// no pattern, so Invoke, Toggle, RangeValue and Value are checked here), and the window's answer to the
// request for its provider.
#include "check.h"
#include "platform/access_bridge.h"
#include "platform/uia_provider_windows.h"
#include "sys/wide_windows.h"

using namespace kiln;
using namespace kiln::wintest;
using app::AccessNode;
using Role = AccessNode::Role;
namespace uia = kiln::platform::uia;

namespace {

AccessNode node(Role role, std::string name, ui::Rect r) {
  AccessNode n;
  n.role = role;
  n.name = name;
  n.bounds = r;
  n.focusable = role != Role::label && role != Role::progressBar && role != Role::text;
  n.key = std::string(app::roleName(role)) + ":" + name;
  return n;
}

const ui::Rect buildBox{634, 478, 864, 532};

// A tree with one node of each kind: a live label, the focused "Build my kiln", a ticked check box, a
// link, a list item, a disabled button, the progress bar and the console.
app::AccessTree tree() {
  app::AccessTree t;
  t.title = "Zorbo Rodi";
  t.k = 1.5;
  t.nodes = {node(Role::label, "Step 1 of 3:  Fetching", {36, 162, 864, 182}),
             node(Role::button, "Build my kiln", buildBox),
             node(Role::checkBox, "Keep the console open", {36, 300, 300, 320}),
             node(Role::link, "v0.2.0 is out", {700, 20, 864, 40}),
             node(Role::listItem, "Quarry Quest", {36, 200, 864, 240}),
             node(Role::button, "Play", {36, 478, 200, 532}),
             node(Role::progressBar, "Build progress", {36, 196, 864, 210}),
             node(Role::text, "Console", {36, 256, 864, 506})};
  t.nodes[0].live = true;
  t.nodes[1].focused = true;
  t.nodes[2].checked = true;
  t.nodes[5].focusable = false;
  t.nodes[5].disabled = true;
  t.nodes[6].value = 40;
  t.nodes[7].text = "one\ntwo";
  return t;
}

std::string name(IUnknown* element) {
  IRawElementProviderSimple* p = nullptr;
  if (!element || FAILED(element->QueryInterface(uia::iidSimple, reinterpret_cast<void**>(&p)))) return "(none)";
  VARIANT v;
  VariantInit(&v);
  std::string out = "(no name)";
  if (SUCCEEDED(p->GetPropertyValue(UIA_NamePropertyId, &v)) && v.vt == VT_BSTR)
    out = sys::narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)));
  VariantClear(&v);
  p->Release();
  return out;
}

int number(IRawElementProviderSimple* p, PROPERTYID id) {
  VARIANT v;
  VariantInit(&v);
  int out = -1;
  if (SUCCEEDED(p->GetPropertyValue(id, &v))) {
    if (v.vt == VT_I4) out = v.lVal;
    if (v.vt == VT_BOOL) out = v.boolVal ? 1 : 0;
  }
  VariantClear(&v);
  return out;
}

IRawElementProviderFragment* fragment(IRawElementProviderSimple* p) {
  IRawElementProviderFragment* f = nullptr;
  p->QueryInterface(uia::iidFragment, reinterpret_cast<void**>(&f));
  return f;
}

// The root's children in the order Navigate gives them; each a new reference.
std::vector<IRawElementProviderFragment*> children(IRawElementProviderSimple* root) {
  std::vector<IRawElementProviderFragment*> out;
  IRawElementProviderFragment* f = fragment(root);
  IRawElementProviderFragment* at = nullptr;
  f->Navigate(NavigateDirection_FirstChild, &at);
  f->Release();
  while (at && out.size() < 50) {
    out.push_back(at);
    IRawElementProviderFragment* next = nullptr;
    at->Navigate(NavigateDirection_NextSibling, &next);
    at = next;
  }
  return out;
}

std::vector<int> runtimeId(IRawElementProviderFragment* f) {
  SAFEARRAY* sa = nullptr;
  std::vector<int> out;
  if (FAILED(f->GetRuntimeId(&sa)) || !sa) return out;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(sa, 1, &lo);
  SafeArrayGetUBound(sa, 1, &hi);
  for (LONG i = lo; i <= hi; i++) {
    int v = 0;
    SafeArrayGetElement(sa, &i, &v);
    out.push_back(v);
  }
  SafeArrayDestroy(sa);
  return out;
}

template <class T>
T* pattern(IRawElementProviderFragment* f, PATTERNID id) {
  IRawElementProviderSimple* p = nullptr;
  f->QueryInterface(uia::iidSimple, reinterpret_cast<void**>(&p));
  IUnknown* u = nullptr;
  p->GetPatternProvider(id, &u);
  p->Release();
  return static_cast<T*>(static_cast<void*>(u));  // the provider gives out the pattern's own interface
}

std::string said(const std::vector<app::Event>& events) {
  std::string out;
  for (const app::Event& e : events) {
    out += e.kind == app::Event::activate ? "activate " : e.kind == app::Event::focus ? "focus " : "other ";
    out += std::to_string(e.target.minX) + "," + std::to_string(e.target.minY) + ";";
  }
  return out;
}

void release(std::vector<IRawElementProviderFragment*>& all) {
  for (auto* f : all) f->Release();
  all.clear();
}

}  // namespace

TEST_CASE("access: the root's children are the tree's nodes with their types, names, states and screen boxes") {
  auto t = std::make_shared<uia::Tree>(nullptr);
  t->set(tree(), 100, 50);
  IRawElementProviderSimple* root = uia::newRoot(t);
  CHECK_EQ(name(root), std::string("Zorbo Rodi"));
  auto all = children(root);
  CHECK_EQ(all.size(), size_t(8));
  const int types[] = {50020, 50000, 50002, 50005, 50007, 50000, 50012, 50020};
  for (size_t i = 0; i < all.size() && i < 8; i++) {
    IRawElementProviderSimple* p = nullptr;
    all[i]->QueryInterface(uia::iidSimple, reinterpret_cast<void**>(&p));
    CHECK_EQ(name(p), tree().nodes[i].name);
    CHECK_EQ(number(p, UIA_ControlTypePropertyId), types[i]);
    CHECK_EQ(number(p, UIA_HasKeyboardFocusPropertyId), i == 1 ? 1 : 0);
    CHECK_EQ(number(p, UIA_IsEnabledPropertyId), i == 5 ? 0 : 1);
    CHECK_EQ(number(p, UIA_LiveSettingPropertyId), i == 0 ? 1 : -1);
    p->Release();
  }
  if (all.size() == 8) {
    // The button's box on the screen: the client area's corner plus its logical box times the scale.
    UiaRect r{};
    CHECK(SUCCEEDED(all[1]->get_BoundingRectangle(&r)));
    CHECK_EQ(r.left, 100 + 634 * 1.5);
    CHECK_EQ(r.top, 50 + 478 * 1.5);
    CHECK_EQ(r.width, 230 * 1.5);
    CHECK_EQ(r.height, 54 * 1.5);
    // Each node has a runtime id of its own, after the host's; its parent is the root.
    CHECK_EQ(runtimeId(all[1]).size(), size_t(2));
    CHECK(runtimeId(all[1]) != runtimeId(all[5]));
    IRawElementProviderFragment* parent = nullptr;
    all[3]->Navigate(NavigateDirection_Parent, &parent);
    CHECK_EQ(name(parent), std::string("Zorbo Rodi"));
    if (parent) parent->Release();
    IRawElementProviderFragment* before = nullptr;
    all[0]->Navigate(NavigateDirection_PreviousSibling, &before);
    CHECK(before == nullptr);
  }
  // The focus and the element at a point, through the fragment root.
  IRawElementProviderFragmentRoot* fr = nullptr;
  root->QueryInterface(uia::iidFragmentRoot, reinterpret_cast<void**>(&fr));
  CHECK(fr != nullptr);
  if (fr) {
    IRawElementProviderFragment* f = nullptr;
    fr->GetFocus(&f);
    CHECK_EQ(name(f), std::string("Build my kiln"));
    if (f) f->Release();
    f = nullptr;
    fr->ElementProviderFromPoint(100 + 700 * 1.5, 50 + 500 * 1.5, &f);
    CHECK_EQ(name(f), std::string("Build my kiln"));
    if (f) f->Release();
    f = nullptr;
    fr->ElementProviderFromPoint(10, 10, &f);
    CHECK(f == nullptr);
    fr->Release();
  }
  // A node keeps its runtime id while its key stays; one that went answers that it is gone.
  std::vector<int> was = all.size() == 8 ? runtimeId(all[1]) : std::vector<int>{};
  app::AccessTree next = tree();
  next.nodes.erase(next.nodes.begin() + 3);  // the link
  next.nodes[0].name = "Step 2 of 3:  Unpacking";
  t->set(next, 100, 50);
  if (all.size() == 8) {
    CHECK(runtimeId(all[1]) == was);
    CHECK_EQ(name(all[0]), std::string("Step 2 of 3:  Unpacking"));
    UiaRect r{};
    CHECK_EQ(all[3]->get_BoundingRectangle(&r), uia::elementNotAvailable);
  }
  auto now = children(root);
  CHECK_EQ(now.size(), size_t(7));
  release(now);
  // Closed: every element, the root among them, is gone.
  t->close();
  if (all.size() == 8) CHECK_EQ(name(all[1]), std::string("(no name)"));
  IRawElementProviderFragment* first = nullptr;
  CHECK_EQ(fragment(root)->Navigate(NavigateDirection_FirstChild, &first), uia::elementNotAvailable);
  release(all);
  root->Release();
}

TEST_CASE("access: Invoke and Toggle press as a click does, RangeValue and Value read the progress and the console") {
  auto t = std::make_shared<uia::Tree>(nullptr);
  t->set(tree(), 0, 0);
  IRawElementProviderSimple* root = uia::newRoot(t);
  auto all = children(root);
  CHECK_EQ(all.size(), size_t(8));
  if (all.size() == 8) {
    auto* invoke = pattern<uia::IInvokeProvider>(all[1], UIA_InvokePatternId);
    CHECK(invoke != nullptr);
    if (invoke) {
      CHECK_EQ(invoke->Invoke(), S_OK);
      invoke->Release();
    }
    CHECK_EQ(said(t->take()), std::string("activate 634,478;"));
    // A disabled button refuses and asks nothing.
    auto* inert = pattern<uia::IInvokeProvider>(all[5], UIA_InvokePatternId);
    CHECK(inert != nullptr);
    if (inert) {
      CHECK_EQ(inert->Invoke(), uia::elementNotEnabled);
      inert->Release();
    }
    CHECK_EQ(said(t->take()), std::string(""));
    // The link and the list item are invoked too; a label has no pattern.
    for (size_t i : {size_t(3), size_t(4)}) {
      auto* p = pattern<uia::IInvokeProvider>(all[i], UIA_InvokePatternId);
      CHECK(p != nullptr);
      if (p) {
        p->Invoke();
        p->Release();
      }
    }
    CHECK_EQ(said(t->take()), std::string("activate 700,20;activate 36,200;"));
    CHECK(pattern<IUnknown>(all[0], UIA_InvokePatternId) == nullptr);
    CHECK(pattern<IUnknown>(all[1], UIA_TogglePatternId) == nullptr);

    auto* toggle = pattern<uia::IToggleProvider>(all[2], UIA_TogglePatternId);
    CHECK(toggle != nullptr);
    if (toggle) {
      int state = -1;
      CHECK_EQ(toggle->get_ToggleState(&state), S_OK);
      CHECK_EQ(state, int(uia::toggleOn));
      CHECK_EQ(toggle->Toggle(), S_OK);
      toggle->Release();
    }
    CHECK_EQ(said(t->take()), std::string("activate 36,300;"));

    auto* range = pattern<uia::IRangeValueProvider>(all[6], UIA_RangeValuePatternId);
    CHECK(range != nullptr);
    if (range) {
      double v = -1, lo = -1, hi = -1;
      BOOL readOnly = FALSE;
      range->get_Value(&v);
      range->get_Minimum(&lo);
      range->get_Maximum(&hi);
      range->get_IsReadOnly(&readOnly);
      CHECK_EQ(v, 40.0);
      CHECK_EQ(lo, 0.0);
      CHECK_EQ(hi, 100.0);
      CHECK(readOnly);
      app::AccessTree later = tree();
      later.nodes[6].value = 75;
      t->set(later, 0, 0);
      range->get_Value(&v);
      CHECK_EQ(v, 75.0);
      range->Release();
    }

    auto* value = pattern<uia::IValueProvider>(all[7], UIA_ValuePatternId);
    CHECK(value != nullptr);
    if (value) {
      BSTR text = nullptr;
      CHECK_EQ(value->get_Value(&text), S_OK);
      CHECK_EQ(sys::narrow(std::wstring_view(text ? text : L"", text ? SysStringLen(text) : 0)), std::string("one\r\ntwo"));
      SysFreeString(text);
      value->Release();
    }

    // Focusing moves the focus ring; a label cannot take it.
    CHECK_EQ(all[4]->SetFocus(), S_OK);
    CHECK_EQ(all[0]->SetFocus(), uia::notSupported);
    CHECK_EQ(said(t->take()), std::string("focus 36,200;"));
  }
  release(all);
  root->Release();
}

TEST_CASE("access: the window answers the request for its provider while the bridge lives") {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"kiln access test";
  RegisterClassW(&wc);
  // A message-only window, which needs no display (this check runs without one under Wine).
  HWND hwnd = CreateWindowW(wc.lpszClassName, L"Zorbo Rodi", 0, 0, 0, 900, 580, HWND_MESSAGE, nullptr, wc.hInstance,
                            nullptr);
  CHECK(hwnd != nullptr);
  if (!hwnd) return;
  const LPARAM request = LPARAM(uia::rootObjectId);
  CHECK_EQ(SendMessageW(hwnd, WM_GETOBJECT, 0, request), LRESULT(0));
  {
    auto bridge = platform::startAccessBridge(hwnd, "");
    CHECK(bridge != nullptr);
    if (bridge) {
      CHECK(bridge->serving());
      bridge->publish(tree(), {});
      CHECK(SendMessageW(hwnd, WM_GETOBJECT, 0, request) != 0);
      // Other object ids go the window's own way.
      CHECK_EQ(SendMessageW(hwnd, WM_GETOBJECT, 0, LPARAM(OBJID_CLIENT)), DefWindowProcW(hwnd, WM_GETOBJECT, 0, LPARAM(OBJID_CLIENT)));
      CHECK(bridge->take().empty());
    }
  }
  // The bridge gone, its subclass is gone with it.
  CHECK_EQ(SendMessageW(hwnd, WM_GETOBJECT, 0, request), LRESULT(0));
  DestroyWindow(hwnd);
}
