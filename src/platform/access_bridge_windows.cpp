// The accessibility tree as a UI Automation provider on the window: the window's messages are
// subclassed, and a request for its provider (WM_GETOBJECT with UiaRootObjectId) is answered with the
// tree's root (platform/uia_provider_windows.h). uiautomationcore.dll is loaded at that first request, so
// a system without it starts and runs as before; until a client asks, no event is raised.
//
// Threads: the window's messages, WM_GETOBJECT among them, arrive on the frame thread while SDL drains
// its queue; UI Automation calls the objects on a thread of its choosing (see docs/architecture.md), and
// they answer from the tree under its lock. The events are raised on the frame thread, with no lock held.
#include <windows.h>
#include <commctrl.h>

#include <atomic>

#include "platform/access_bridge.h"
#include "platform/access_changes.h"
#include "platform/uia_provider_windows.h"
#include "sys/wide_windows.h"

namespace kiln::platform {

namespace {

constexpr UINT_PTR subclassId = 0x6b696c6e;  // "kiln"

VARIANT boolVariant(bool b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
VARIANT textVariant(const std::string& s) {
  VARIANT v;
  VariantInit(&v);
  std::wstring w = sys::widen(s);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(w.data(), UINT(w.size()));
  return v;
}

class UiaBridge : public AccessBridge {
 public:
  explicit UiaBridge(HWND hwnd) : hwnd_(hwnd), tree_(std::make_shared<uia::Tree>(hwnd)) {
    subclassed_ = SetWindowSubclass(hwnd_, &UiaBridge::windowProc, subclassId, reinterpret_cast<DWORD_PTR>(this));
  }
  ~UiaBridge() override {
    if (subclassed_) RemoveWindowSubclass(hwnd_, &UiaBridge::windowProc, subclassId);
    tree_->close();
    if (served_) {
      const uia::Api* a = uia::api();
      // The window's provider is gone: clients holding its objects are told so.
      if (a->disconnectProvider) {
        IRawElementProviderSimple* root = uia::newRoot(tree_);
        a->disconnectProvider(root);
        root->Release();
      }
      a->returnRawElementProvider(hwnd_, 0, 0, nullptr);
    }
  }

  bool ok() const { return subclassed_; }

  void publish(const app::AccessTree& tree, WindowPlace) override {
    // The client area's corner on the screen, in the device pixels UI Automation works in (the process
    // is aware of each monitor's scale).
    POINT corner{0, 0};
    ClientToScreen(hwnd_, &corner);
    if (tree == last_ && corner.x == corner_.x && corner.y == corner_.y) return;
    tree_->set(tree, int(corner.x), int(corner.y));
    corner_ = corner;
    std::vector<AccessChange> changes;
    if (served_) changes = accessChanges(last_, tree);
    last_ = tree;
    if (!changes.empty()) raise(changes);
  }

  std::vector<app::Event> take() override { return tree_->take(); }

  // The provider answers whenever a client asks, so every frame's tree is wanted.
  bool serving() const override { return subclassed_; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR self) {
    if (msg == WM_GETOBJECT && static_cast<long>(l) == uia::rootObjectId) {
      auto* b = reinterpret_cast<UiaBridge*>(self);
      if (const uia::Api* a = uia::api()) {
        IRawElementProviderSimple* root = uia::newRoot(b->tree_);
        LRESULT r = a->returnRawElementProvider(hwnd, w, l, root);
        root->Release();
        b->served_ = true;
        return r;
      }
    }
    return DefSubclassProc(hwnd, msg, w, l);
  }

  // The events of what changed, for the clients that listen.
  void raise(const std::vector<AccessChange>& changes) {
    const uia::Api* a = uia::api();
    if (!a || !a->clientsAreListening()) return;
    for (const AccessChange& c : changes) {
      IRawElementProviderSimple* p = nullptr;
      if (c.kind == AccessChange::structure || c.key.empty()) {
        p = uia::newRoot(tree_);
      } else if (int id = tree_->idOf(c.key)) {
        p = uia::newNode(tree_, id);
      } else {
        continue;
      }
      switch (c.kind) {
        case AccessChange::structure:
          if (a->raiseStructureChangedEvent) a->raiseStructureChangedEvent(p, uia::childrenInvalidated, nullptr, 0);
          break;
        case AccessChange::focus:
          a->raiseAutomationEvent(p, uia::focusChangedEvent);
          break;
        case AccessChange::name:
          property(p, UIA_NamePropertyId, textVariant(c.before), textVariant(c.after));
          break;
        case AccessChange::announce:
          a->raiseAutomationEvent(p, uia::liveRegionChangedEvent);
          break;
        case AccessChange::enabled:
          property(p, UIA_IsEnabledPropertyId, boolVariant(!c.on), boolVariant(c.on));
          break;
        case AccessChange::checked: {
          VARIANT was, now;
          VariantInit(&was);
          VariantInit(&now);
          was.vt = now.vt = VT_I4;
          was.lVal = c.on ? uia::toggleOff : uia::toggleOn;
          now.lVal = c.on ? uia::toggleOn : uia::toggleOff;
          property(p, UIA_ToggleToggleStatePropertyId, was, now);
          break;
        }
        case AccessChange::value: {
          VARIANT was, now;
          VariantInit(&was);
          VariantInit(&now);
          was.vt = now.vt = VT_R8;
          was.dblVal = c.from;
          now.dblVal = c.to;
          property(p, UIA_RangeValueValuePropertyId, was, now);
          break;
        }
        case AccessChange::text:
          property(p, UIA_ValueValuePropertyId, textVariant(c.before), textVariant(c.after));
          break;
      }
      p->Release();
    }
  }

  // Raises a property's change and frees both values.
  static void property(IRawElementProviderSimple* p, PROPERTYID id, VARIANT was, VARIANT now) {
    uia::api()->raisePropertyChangedEvent(p, id, was, now);
    VariantClear(&was);
    VariantClear(&now);
  }

  const HWND hwnd_;
  const std::shared_ptr<uia::Tree> tree_;
  bool subclassed_ = false;
  // The frame thread alone: the window procedure runs on it too.
  bool served_ = false;  // a client has asked for the provider
  app::AccessTree last_;
  POINT corner_{0, 0};
};

}  // namespace

std::unique_ptr<AccessBridge> startAccessBridge(void* nativeWindow, const std::string&) {
  if (!nativeWindow) return nullptr;
  auto b = std::make_unique<UiaBridge>(static_cast<HWND>(nativeWindow));
  if (!b->ok()) return nullptr;
  return b;
}

}  // namespace kiln::platform
