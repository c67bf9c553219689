/*
 * Answers UI Automation's calls about a window from a locked copy of its accessibility tree. Tree
 * holds that copy, gives each node a number that outlives the copy, and queues what clients ask
 * for until take() collects it. An Element holds only a shared Tree and a number, 0 for the root,
 * and looks its node up again on each query, so it follows the tree as set() replaces it and
 * reports its element gone when the number is no longer found. Elements are created afresh for
 * each answer and freed by reference count; api() loads the system library that supplies the
 * root's host provider.
 */
#include "platform/uia_provider_windows.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include "sys/wide_windows.h"

namespace kiln::platform::uia {

using app::AccessNode;
using Role = AccessNode::Role;

// ---- The tree the objects answer from ---------------------------------------------------------------

void Tree::set(const app::AccessTree& tree, int screenX, int screenY) {
  std::lock_guard<std::mutex> lock(mu_);
  tree_ = tree;
  x_ = screenX;
  y_ = screenY;
  // ids_ runs parallel to tree_.nodes and is rebuilt with it under one lock. known_ is never
  // pruned, so a key that vanishes and returns gets its old number: keys a, b get 1, 2; a next
  // tree of b, c gets 2, 3; and a, if it comes back, is 1 again.
  ids_.clear();
  for (const AccessNode& n : tree_.nodes) {
    auto [it, added] = known_.try_emplace(n.key, next_);
    if (added) next_++;
    ids_.push_back(it->second);
  }
}

int Tree::idOf(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (size_t i = 0; i < tree_.nodes.size(); i++)
    if (tree_.nodes[i].key == key) return ids_[i];
  // 0 can stand for "not found" because next_ starts at 1.
  return 0;
}

std::vector<app::Event> Tree::take() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<app::Event> out;
  // Reading and emptying the queue under one lock means that a request made meanwhile is neither
  // lost nor delivered twice.
  out.swap(asked_);
  return out;
}

void Tree::close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  // Requests not yet taken are dropped, and ask() adds no more once closed_ is set.
  asked_.clear();
}

std::optional<Tree::Found> Tree::find(int id) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return std::nullopt;
  // The node is copied out together with its index, the count, the scale and the origin, so the
  // caller works on one consistent state after the lock is released, even if set() runs meanwhile.
  for (size_t i = 0; i < ids_.size(); i++)
    if (ids_[i] == id) return Found{tree_.nodes[i], i, ids_.size(), tree_.k, x_, y_};
  return std::nullopt;
}

std::optional<std::string> Tree::title() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return std::nullopt;
  return tree_.title;
}

int Tree::idAt(size_t i) const {
  std::lock_guard<std::mutex> lock(mu_);
  // The index may come from an earlier call, with the tree replaced in between, so one past the
  // end gives 0 and is not an error.
  return !closed_ && i < ids_.size() ? ids_[i] : 0;
}

size_t Tree::count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_ ? 0 : ids_.size();
}

int Tree::focusedId() const {
  std::lock_guard<std::mutex> lock(mu_);
  for (size_t i = 0; !closed_ && i < ids_.size(); i++)
    if (tree_.nodes[i].focused) return ids_[i];
  return 0;
}

int Tree::idAtPoint(double x, double y) const {
  std::lock_guard<std::mutex> lock(mu_);
  int any = 0;
  for (size_t i = 0; !closed_ && i < ids_.size(); i++) {
    // mu_ is held here and is not recursive, so this loop must not call find() or count();
    // screenRect() reads only what it is given.
    UiaRect r = screenRect({tree_.nodes[i], i, ids_.size(), tree_.k, x_, y_});
    // The right and bottom edges are outside, so of two nodes that share an edge only the second
    // holds a point on it.
    if (x < r.left || x >= r.left + r.width || y < r.top || y >= r.top + r.height) continue;
    // A disabled control still counts as a control, so it is found ahead of a plain text node that
    // comes earlier and covers the same point.
    if (tree_.nodes[i].focusable || tree_.nodes[i].disabled) return ids_[i];
    // Remembers the first plain node that holds the point, used only if no control does.
    if (!any) any = ids_[i];
  }
  return any;
}

void Tree::ask(const app::Event& e) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!closed_) asked_.push_back(e);
}

UiaRect screenRect(const Tree::Found& f) {
  const ui::Rect& b = f.node.bounds;
  // Bounds are scaled by k and then moved by the client area's origin: with x 100, k 1.5 and minX
  // 10, maxX 30, the left is 115 and the width 30.
  return {f.x + b.minX * f.k, f.y + b.minY * f.k, (b.maxX - b.minX) * f.k, (b.maxY - b.minY) * f.k};
}

namespace {

constexpr HRESULT gone = elementNotAvailable;

CONTROLTYPEID controlType(Role r) {
  switch (r) {
    case Role::button:
      return buttonType;
    case Role::checkBox:
      return checkBoxType;
    case Role::link:
      return hyperlinkType;
    case Role::listItem:
      return listItemType;
    case Role::progressBar:
      return progressBarType;
    case Role::label:
    case Role::text:
      // Both fall through to the text type; they differ in that a text node also offers the Value
      // pattern.
      break;
  }
  return textType;
}

bool invokable(Role r) {
  return r == Role::button || r == Role::link || r == Role::listItem;
}

BSTR bstr(const std::string& s) {
  std::wstring w = sys::widen(s);
  // The length is passed explicitly, so the text need not end in a null. The string is newly
  // allocated and belongs to whoever receives it.
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

// The console's lines with Windows' line breaks.
std::string windowsLines(const std::string& text) {
  std::string out;
  for (char c : text) {
    // "a\nb" becomes "a\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void setBool(VARIANT* v, bool b) {
  // VARIANT_TRUE is -1, not 1, so the bool cannot be stored directly.
  v->vt = VT_BOOL;
  v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}
void setInt(VARIANT* v, int i) {
  v->vt = VT_I4;
  v->lVal = i;
}
void setText(VARIANT* v, const std::string& s) {
  v->vt = VT_BSTR;
  v->bstrVal = bstr(s);
}

// One object of the tree: the root (id 0) or a node. Every interface a node may need is on the one
// object, so that it is found again by any of them; GetPatternProvider gives out only those its role has.
class Element final : public IRawElementProviderSimple,
                      public IRawElementProviderFragment,
                      public IRawElementProviderFragmentRoot,
                      public IInvokeProvider,
                      public IToggleProvider,
                      public IRangeValueProvider,
                      public IValueProvider {
 public:
  Element(std::shared_ptr<Tree> tree, int id) : tree_(std::move(tree)), id_(id) {}

  // ---- IUnknown ----
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered with the same base each time: COM compares objects by this pointer, and
    // the class has several IUnknown bases to choose from.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iidSimple)) {
      *out = static_cast<IRawElementProviderSimple*>(this);
    } else if (IsEqualIID(riid, iidFragment)) {
      *out = static_cast<IRawElementProviderFragment*>(this);
    } else if (IsEqualIID(riid, iidFragmentRoot) && id_ == 0) {
      *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    } else if (IsEqualIID(riid, iidInvokeProvider) && has(Role::button)) {
      *out = static_cast<IInvokeProvider*>(this);
    } else if (IsEqualIID(riid, iidToggleProvider) && has(Role::checkBox)) {
      *out = static_cast<IToggleProvider*>(this);
    } else if (IsEqualIID(riid, iidRangeValueProvider) && has(Role::progressBar)) {
      *out = static_cast<IRangeValueProvider*>(this);
    } else if (IsEqualIID(riid, iidValueProvider) && has(Role::text)) {
      *out = static_cast<IValueProvider*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The caller receives a reference of its own and must release it.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ no longer exists after the delete.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // ---- IRawElementProviderSimple ----
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(enum ProviderOptions* out) override {
    if (!out) return E_POINTER;
    *out = ProviderOptions_ServerSideProvider;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The root has no patterns of its own. Success with a null result means "not supported", while
    // a closed tree is an error.
    if (id_ == 0) return tree_->title() ? S_OK : gone;
    auto f = tree_->find(id_);
    if (!f) return gone;
    Role r = f->node.role;
    IUnknown* p = nullptr;
    // Each cast names the interface wanted, since a direct conversion to IUnknown would be
    // ambiguous among the bases.
    if (pattern == UIA_InvokePatternId && invokable(r)) p = static_cast<IInvokeProvider*>(this);
    if (pattern == UIA_TogglePatternId && r == Role::checkBox) p = static_cast<IToggleProvider*>(this);
    if (pattern == UIA_RangeValuePatternId && r == Role::progressBar) p = static_cast<IRangeValueProvider*>(this);
    if (pattern == UIA_ValuePatternId && r == Role::text) p = static_cast<IValueProvider*>(this);
    if (p) {
      p->AddRef();
      *out = p;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override {
    if (!out) return E_POINTER;
    // Sets the value to VT_EMPTY. A property not handled below stays that way and still returns
    // S_OK, which leaves UI Automation to use its default.
    VariantInit(out);
    if (id_ == 0) {
      auto title = tree_->title();
      if (!title) return gone;
      if (property == UIA_NamePropertyId) setText(out, *title);
      if (property == UIA_ControlTypePropertyId) setInt(out, windowType);
      return S_OK;
    }
    auto f = tree_->find(id_);
    if (!f) return gone;
    const AccessNode& n = f->node;
    switch (property) {
      case UIA_ControlTypePropertyId:
        setInt(out, controlType(n.role));
        break;
      case UIA_NamePropertyId:
        setText(out, n.name);
        break;
      case UIA_AutomationIdPropertyId:
        setText(out, n.key);
        break;
      case UIA_IsKeyboardFocusablePropertyId:
        setBool(out, n.focusable);
        break;
      case UIA_HasKeyboardFocusPropertyId:
        setBool(out, n.focused);
        break;
      case UIA_IsEnabledPropertyId:
        setBool(out, !n.disabled);
        break;
      case UIA_IsControlElementPropertyId:
      case UIA_IsContentElementPropertyId:
        setBool(out, true);
        break;
      case UIA_IsOffscreenPropertyId:
        setBool(out, false);
        break;
      case UIA_LiveSettingPropertyId:
        // Left empty for a node that is not live, not set to "off".
        if (n.live) setInt(out, livePolite);
        break;
      default:
        break;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the root is tied to a window; a node succeeds with null.
    if (id_ != 0) return S_OK;
    const Api* a = api();
    if (!a || !tree_->title()) return gone;
    return a->hostProviderFromHwnd(tree_->hwnd(), out);
  }

  // ---- IRawElementProviderFragment ----
  HRESULT STDMETHODCALLTYPE Navigate(enum NavigateDirection direction, IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // 0 means there is nothing in that direction, and the call then succeeds with a null result. A
    // direction not handled below ends the same way.
    int to = 0;
    if (id_ == 0) {
      if (!tree_->title()) return gone;
      // count() and idAt() each take the lock on their own, so the tree may shrink between them;
      // idAt() then gives 0 and the result is null.
      size_t n = tree_->count();
      if (n == 0) return S_OK;
      if (direction == NavigateDirection_FirstChild) to = tree_->idAt(0);
      if (direction == NavigateDirection_LastChild) to = tree_->idAt(n - 1);
    } else {
      auto f = tree_->find(id_);
      if (!f) return gone;
      // The tree is one level deep, so the parent of any node is the root.
      if (direction == NavigateDirection_Parent) {
        *out = fragment(newRoot(tree_));
        return S_OK;
      }
      // The index comes from the copy in f: with 3 nodes, index 1 leads to index 2, and index 2
      // has no next sibling.
      if (direction == NavigateDirection_NextSibling && f->index + 1 < f->count) to = tree_->idAt(f->index + 1);
      if (direction == NavigateDirection_PreviousSibling && f->index > 0) to = tree_->idAt(f->index - 1);
    }
    if (to) *out = fragment(newNode(tree_, to));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (id_ == 0) return tree_->title() ? S_OK : gone;  // the window's host gives the root its id
    if (!tree_->find(id_)) return gone;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, 2);
    if (!sa) return E_OUTOFMEMORY;
    LONG i = 0;
    // The first part tells UI Automation to put the host window's id in front, and the second is
    // the node's number, so node 7 gives {3, 7}. Objects made separately for one node are
    // recognised as the same element by this id.
    int part = appendRuntimeId;
    SafeArrayPutElement(sa, &i, &part);
    i = 1;
    part = id_;
    SafeArrayPutElement(sa, &i, &part);
    *out = sa;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(struct UiaRect* out) override {
    if (!out) return E_POINTER;
    *out = {0, 0, 0, 0};
    if (id_ == 0) return tree_->title() ? S_OK : gone;  // the window's host gives the root its rectangle
    auto f = tree_->find(id_);
    if (!f) return gone;
    *out = screenRect(*f);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetFocus() override {
    if (id_ == 0) return tree_->title() ? S_OK : gone;
    auto f = tree_->find(id_);
    if (!f) return gone;
    // Tested before focusable, so that a disabled node is reported as not enabled whatever its
    // focusable flag says.
    if (f->node.disabled) return elementNotEnabled;
    if (!f->node.focusable) return notSupported;
    // Success means that the request was queued; the focus has not moved yet when this returns.
    tree_->ask(app::Event::focusOn(f->node.bounds));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!tree_->title()) return gone;
    // The new object starts with one reference and QueryInterface adds the caller's; Release drops
    // the first, which leaves the caller as sole owner.
    IRawElementProviderSimple* root = newRoot(tree_);
    root->QueryInterface(iidFragmentRoot, reinterpret_cast<void**>(out));
    root->Release();
    return S_OK;
  }

  // ---- IRawElementProviderFragmentRoot (the root alone) ----
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!tree_->title()) return gone;
    // A point outside all nodes succeeds with null.
    if (int id = tree_->idAtPoint(x, y)) *out = fragment(newNode(tree_, id));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!tree_->title()) return gone;
    if (int id = tree_->focusedId()) *out = fragment(newNode(tree_, id));
    return S_OK;
  }

  // ---- Invoke and Toggle: what a click does ----
  HRESULT STDMETHODCALLTYPE Invoke() override { return press(); }
  HRESULT STDMETHODCALLTYPE Toggle() override { return press(); }

  HRESULT STDMETHODCALLTYPE get_ToggleState(int* out) override {
    if (!out) return E_POINTER;
    auto f = tree_->find(id_);
    if (!f) return gone;
    *out = f->node.checked ? toggleOn : toggleOff;
    return S_OK;
  }

  // ---- RangeValue: the progress in percent, read-only ----
  HRESULT STDMETHODCALLTYPE SetValue(double) override { return notSupported; }
  HRESULT STDMETHODCALLTYPE get_Value(double* out) override {
    if (!out) return E_POINTER;
    auto f = tree_->find(id_);
    if (!f) return gone;
    *out = f->node.value;
    return S_OK;
  }
  // One body serves both IRangeValueProvider and IValueProvider, whose methods have the same
  // signature; the SetValue and get_Value pairs differ in parameter type and stay separate.
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = TRUE;
    return tree_->find(id_) ? S_OK : gone;
  }
  HRESULT STDMETHODCALLTYPE get_Maximum(double* out) override { return fixed(out, 100); }
  HRESULT STDMETHODCALLTYPE get_Minimum(double* out) override { return fixed(out, 0); }
  // A step of 0 goes with a value that clients cannot change.
  HRESULT STDMETHODCALLTYPE get_LargeChange(double* out) override { return fixed(out, 0); }
  HRESULT STDMETHODCALLTYPE get_SmallChange(double* out) override { return fixed(out, 0); }

  // ---- Value: the console's lines, read-only ----
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR) override { return notSupported; }
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto f = tree_->find(id_);
    if (!f) return gone;
    *out = bstr(windowsLines(f->node.text));
    return S_OK;
  }

 private:
  // Private, so that an Element can be destroyed only through Release().
  ~Element() = default;

  // Whether this is a node whose role has the pattern of role's kind (a button's stands for the three
  // that are invoked).
  bool has(Role kind) const {
    if (id_ == 0) return false;
    auto f = tree_->find(id_);
    if (!f) return false;
    // Asks for the role as it is now, not as it was when the object was made. A link asked about
    // with Role::button answers true, since invokable() covers it.
    return kind == Role::button ? invokable(f->node.role) : f->node.role == kind;
  }

  HRESULT press() {
    auto f = tree_->find(id_);
    if (!f) return gone;
    // A node that cannot take the focus is refused just like a disabled one, before anything is
    // queued.
    if (f->node.disabled || !f->node.focusable) return elementNotEnabled;
    // The request carries the node's bounds in the tree's own units, not screen pixels, and not
    // its number.
    tree_->ask(app::Event::activateOn(f->node.bounds));
    return S_OK;
  }

  HRESULT fixed(double* out, double v) {
    // The value is the same for every node, so the lookup below serves only to report an element
    // that is gone.
    if (!out) return E_POINTER;
    *out = v;
    return tree_->find(id_) ? S_OK : gone;
  }

  // The fragment interface of a new reference, which it takes over.
  static IRawElementProviderFragment* fragment(IRawElementProviderSimple* p) {
    // QueryInterface adds a reference and Release drops the one passed in, so the result carries
    // exactly one, which goes to the caller.
    IRawElementProviderFragment* f = nullptr;
    p->QueryInterface(iidFragment, reinterpret_cast<void**>(&f));
    p->Release();
    return f;
  }

  // Starts at 1 for the reference that newRoot() and newNode() return. It is atomic because AddRef
  // and Release may come from several threads at once.
  std::atomic<ULONG> refs_{1};
  // Keeps the Tree alive for as long as a client holds this object. The pointer and id_ never
  // change, so they are read without a lock.
  const std::shared_ptr<Tree> tree_;
  const int id_;
};

}  // namespace

IRawElementProviderSimple* newRoot(std::shared_ptr<Tree> tree) {
  return new Element(std::move(tree), 0);
}

IRawElementProviderSimple* newNode(std::shared_ptr<Tree> tree, int id) {
  // The number is not checked here; if it is unknown, the object's queries answer that the element
  // is gone.
  return new Element(std::move(tree), id);
}

const Api* api() {
  // The language runs a static's initialiser once even when threads race to it. A failed load is
  // remembered too, and is not tried again.
  static const Api* loaded = [] () -> const Api* {
    HMODULE m = LoadLibraryW(L"uiautomationcore.dll");
    if (!m) return nullptr;
    static Api a;
    auto get = [&](auto& fn, const char* name) {
      // A function that is not found is stored as null, which callers of the optional ones have to
      // test for.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(m, name)));
      return fn != nullptr;
    };
    // The && stops at the first missing function, and the table is then withheld as a whole. The
    // two calls after it ignore their result, so the lack of an optional function does not affect
    // the others.
    bool whole = get(a.returnRawElementProvider, "UiaReturnRawElementProvider") &&
                 get(a.hostProviderFromHwnd, "UiaHostProviderFromHwnd") &&
                 get(a.raiseAutomationEvent, "UiaRaiseAutomationEvent") &&
                 get(a.raisePropertyChangedEvent, "UiaRaiseAutomationPropertyChangedEvent") &&
                 get(a.clientsAreListening, "UiaClientsAreListening");
    get(a.raiseStructureChangedEvent, "UiaRaiseStructureChangedEvent");
    get(a.disconnectProvider, "UiaDisconnectProvider");
    return whole ? &a : nullptr;
  }();
  return loaded;
}

}  // namespace kiln::platform::uia
