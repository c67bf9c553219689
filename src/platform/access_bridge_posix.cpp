// The accessibility tree over AT-SPI 2: the application registers with the accessibility bus's
// registry and answers the Accessible, Component, Action, Value and Text interfaces of its nodes, on a
// thread of its own with a connection of its own, so that no bus call ever holds up a frame.
//
//   /org/a11y/atspi/accessible/root   the application (its child: the window)
//   /org/a11y/atspi/accessible/1      the window, a frame named after the game
//   /org/a11y/atspi/accessible/N      a node (N >= 2), the same number for the same node from one tree
//                                     to the next (app::AccessNode::key)
//
// Events: a focus moved, a name, a value or a state changed, the window's children changed (another
// page), a live label changed (announced).
#include <poll.h>
#include <unistd.h>
#include <systemd/sd-bus.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/access_bridge.h"
#include "sys/bus_posix.h"

namespace kiln::platform {

namespace {

using app::AccessNode;
using app::AccessTree;

constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* prefix = "/org/a11y/atspi/accessible";
// With an empty bus name this path makes the reference that stands for no object; see
// appendNullRef.
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* eventObject = "org.a11y.atspi.Event.Object";

// AT-SPI's role numbers (AtspiRole) and state bits (AtspiStateType).
enum : uint32_t {
  // These values go out unchanged as GetRole's answer, so they are fixed by the protocol and
  // cannot be renumbered.
  roleCheckBox = 7,
  roleFrame = 23,
  roleLabel = 29,
  roleListItem = 32,
  roleProgressBar = 42,
  rolePushButton = 43,
  roleText = 61,
  roleApplication = 75,
  roleLink = 88,
};
// Each value is a bit position in a 64-bit set, not a mask. states() shifts 1 by it, then splits
// the set into two 32-bit words, so 41 and 43 land in the second word.
enum : int {
  stateActive = 1,
  stateChecked = 4,
  stateEnabled = 8,
  stateFocusable = 11,
  stateFocused = 12,
  stateMultiLine = 17,
  stateSensitive = 24,
  stateShowing = 25,
  stateVisible = 30,
  stateCheckable = 41,
  stateReadOnly = 43,
};

// The switch has no default, so a compiler can warn here when Role gains a value. The return after
// it only serves a value outside the listed ones.
uint32_t roleNumber(AccessNode::Role r) {
  switch (r) {
    case AccessNode::Role::button:
      return rolePushButton;
    case AccessNode::Role::checkBox:
      return roleCheckBox;
    case AccessNode::Role::link:
      return roleLink;
    case AccessNode::Role::listItem:
      return roleListItem;
    case AccessNode::Role::label:
      return roleLabel;
    case AccessNode::Role::progressBar:
      return roleProgressBar;
    case AccessNode::Role::text:
      return roleText;
  }
  return roleLabel;
}

// The role names AT-SPI's own libraries give (atspi_role_get_name).
const char* atspiRoleName(uint32_t role) {
  switch (role) {
    case roleApplication:
      return "application";
    case roleFrame:
      return "frame";
    case rolePushButton:
      return "push button";
    case roleCheckBox:
      return "check box";
    case roleLink:
      return "link";
    case roleListItem:
      return "list item";
    case roleProgressBar:
      return "progress bar";
    case roleText:
      return "text";
  }
  return "label";
}

// Decides who has the Action interface. interfaces(), answer() and properties() all ask it, so
// what a node advertises and what it answers stay the same; a new control role belongs here and
// not in those callers.
bool isControl(const AccessNode& n) {
  return n.role == AccessNode::Role::button || n.role == AccessNode::Role::checkBox ||
         n.role == AccessNode::Role::link || n.role == AccessNode::Role::listItem;
}

// Decides who has the Text interface, in the same three places as isControl. For a label the text
// is its name, for a text node its text field; textOf makes that choice.
bool hasText(const AccessNode& n) {
  return n.role == AccessNode::Role::label || n.role == AccessNode::Role::text;
}

// A node's text as code points' byte offsets: Text's offsets count characters.
struct CodePoints {
  std::string s;
  // For "aé" this is {0, 1, 3}: two characters and the end. The extra last entry makes at[count()]
  // valid, so a range that runs to the end needs no special case.
  std::vector<size_t> at;  // byte offset of each code point, then s.size()
  explicit CodePoints(std::string text) : s(std::move(text)) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    size_t i = 0;
    while (i < s.size()) {
      at.push_back(i);
      utf8proc_int32_t c;
      utf8proc_ssize_t n = utf8proc_iterate(p + i, utf8proc_ssize_t(s.size() - i), &c);
      // A byte that does not decode gives a negative length. It then counts as one character of
      // one byte, so the loop still moves on and ends with malformed text.
      i += n > 0 ? size_t(n) : 1;
    }
    at.push_back(s.size());
  }
  int count() const { return int(at.size()) - 1; }
  // Brings an offset into [0, count()]. The upper bound is included, as it is a valid end of a
  // range and has an entry in at, but no character starts there.
  int clamp(int o) const { return o < 0 ? 0 : (o > count() ? count() : o); }
  // A negative end means the end of the text, which has to be tested before clamp would turn it
  // into 0. An end before the start gives an empty string, not a wrapped length.
  std::string sub(int from, int to) const {
    from = clamp(from);
    to = to < 0 ? count() : clamp(to);
    if (to < from) to = from;
    return s.substr(at[size_t(from)], at[size_t(to)] - at[size_t(from)]);
  }
  // The line holding offset o: [start, end) with its line break.
  std::pair<int, int> line(int o) const {
    // For "ab\ncd", offset 1 gives [0, 3) with the break, and offset 4 gives [3, 5). Offset 5, the
    // end, also gives [3, 5), as the search back stops just after the break. After a final line
    // break the end offset gives an empty range.
    o = clamp(o);
    int start = o, end = o;
    while (start > 0 && s[at[size_t(start - 1)]] != '\n') start--;
    while (end < count() && s[at[size_t(end)]] != '\n') end++;
    if (end < count()) end++;
    return {start, end};
  }
};

// The only data that both threads touch without atomics. A tree and its place go from the frame to
// the bridge with fresh set, and asked carries events the other way. The bridge's thread copies
// the tree out before using it, so the lock is not held during bus calls.
struct Shared {
  std::mutex mu;  // guards the fields below (docs/architecture.md)
  AccessTree tree;
  WindowPlace place;
  bool fresh = false;
  std::vector<app::Event> asked;
};

class AtspiBridge : public AccessBridge {
 public:
  AtspiBridge(std::string xAddress) : xAddress_(std::move(xAddress)) {
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    // The thread starts last, after the pipe exists, because serve() polls the pipe's read end.
    thread_ = std::thread([this] { serve(); });
  }
  ~AtspiBridge() override {
    // The order matters: the flag is set before the wake so that the loop sees it when poll
    // returns, and the pipe is closed only after the join because the thread reads from it until
    // then.
    stop_ = true;
    poke();
    thread_.join();
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  void publish(const AccessTree& tree, WindowPlace place) override {
    {
      std::lock_guard<std::mutex> lock(shared_.mu);
      // An unchanged frame costs one comparison and wakes nobody. The comparison is with the last
      // tree handed over, whether or not the bridge's thread has taken it yet. If several trees
      // come before it does, only the newest is seen, and the events then cover the whole step.
      if (shared_.tree == tree && shared_.place == place) return;
      shared_.tree = tree;
      shared_.place = place;
      shared_.fresh = true;
    }
    // Called after the lock is released, so the woken thread does not run straight into a mutex
    // that is still held.
    poke();
  }

  // True from construction on, even while the thread is still connecting. A tree published in that
  // time waits in shared_ and is picked up on the loop's first pass.
  bool serving() const override { return !ended_; }

  std::vector<app::Event> take() override {
    std::lock_guard<std::mutex> lock(shared_.mu);
    std::vector<app::Event> out;
    // Swapping leaves the queue empty and keeps the order in which ask() appended, and the lock is
    // held only for the exchange.
    out.swap(shared_.asked);
    return out;
  }

 private:
  // ---- The bridge's thread ----------------------------------------------------------------------------
  void poke() {
    if (wake_[1] >= 0) {
      char c = 1;
      ssize_t n = write(wake_[1], &c, 1);
      (void)n;
    }
  }

  // The accessibility bus: the session bus's org.a11y.Bus, else the window's AT_SPI_BUS property.
  std::string busAddress() {
    auto session = sys::openSessionBus(5);
    if (session.ok()) {
      sd_bus_error err = SD_BUS_ERROR_NULL;
      sd_bus_message* reply = nullptr;
      int r = sd_bus_call_method(session->get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                 &err, &reply, "");
      std::string address;
      const char* a = nullptr;
      // The string read from the reply belongs to the reply message, so it is copied before the
      // message is released below.
      if (r >= 0 && sd_bus_message_read(reply, "s", &a) >= 0 && a) address = a;
      sd_bus_message_unref(reply);
      sd_bus_error_free(&err);
      if (!address.empty()) return address;
    }
    return xAddress_;
  }

  // The thread's whole life: find the bus, connect, register the handlers, announce the
  // application, then loop. Apart from what lies in shared_, the atomics and the pipe, the state
  // it works on is used by this thread alone and needs no lock.
  void serve() {
    // Sets ended_ from a destructor, so that each of the returns below, as well as the normal end
    // of the loop, makes serving() false.
    struct Ended {
      std::atomic<bool>& flag;
      ~Ended() { flag = true; }
    } ended{ended_};
    std::string address = busAddress();
    if (address.empty()) return;
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return;
    bus_.reset(raw);
    // Being a bus client makes sd-bus say hello when it starts. Without that the connection would
    // get no unique name, which is needed for the object references sent to clients.
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0)
      return;
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(raw, &unique) < 0) return;
    unique_ = unique;
    // One fallback handler serves each path below the prefix, so nodes are not registered or
    // removed one by one as trees change; resolve() decides per call whether a path exists. The
    // cache path lies outside the prefix and needs its own handler.
    if (sd_bus_add_fallback(raw, nullptr, prefix, &AtspiBridge::onMessage, this) < 0) return;
    // The cache clients ask for first: this application keeps none, so they ask each node itself.
    if (sd_bus_add_object(raw, nullptr, "/org/a11y/atspi/cache", &AtspiBridge::onCache, this) < 0) return;
    // Registers the application: the registry's answer is the desktop, the application's parent.
    sd_bus_call_method_async(raw, nullptr, "org.a11y.atspi.Registry", rootPath, "org.a11y.atspi.Socket", "Embed",
                             &AtspiBridge::onEmbedded, this, "(so)", unique, rootPath);
    while (!stop_) {
      int r;
      // Runs until nothing is left to handle. A message that sd-bus has already read into its
      // queue would not make the socket readable again, so polling earlier could leave it waiting.
      while ((r = sd_bus_process(raw, nullptr)) > 0) {
      }
      if (r < 0) return;  // the bus went away: the window goes on without it
      // Trees are taken only here, between rounds of message handling, so tree_ cannot change
      // while a call is being answered.
      takeTree();
      // The events asked of the bus come from sd-bus itself, which adds writability while signals
      // or replies are still unsent.
      struct pollfd fds[2] = {{sd_bus_get_fd(raw), short(sd_bus_get_events(raw)), 0}, {wake_[0], POLLIN, 0}};
      uint64_t usec = 0;
      // While sd-bus has a deadline pending, such as that of the Embed call, the loop wakes each
      // 50 ms so that sd_bus_process can act on it. Otherwise it sleeps until the bus or the pipe
      // has something.
      int timeout = sd_bus_get_timeout(raw, &usec) > 0 && usec != UINT64_MAX ? 50 : -1;
      poll(fds, wake_[0] >= 0 ? 2 : 1, timeout);
      // Empties up to 64 wakes in one go; their number has no meaning, as takeTree looks at fresh.
      // A byte written just before poll stays in the pipe and ends the poll at once, so a wake is
      // not lost.
      if (fds[1].revents & POLLIN) {
        char buf[64];
        ssize_t n = read(wake_[0], buf, sizeof buf);
        (void)n;
      }
    }
  }

  // Answers GetItems with an empty array of the cache's item type. Returning 0 for anything else
  // leaves the message to sd-bus.
  static int onCache(sd_bus_message* m, void*, sd_bus_error*) {
    uint8_t type = 0;
    sd_bus_message_get_type(m, &type);
    if (type != SD_BUS_MESSAGE_METHOD_CALL || !sd_bus_message_is_method_call(m, "org.a11y.atspi.Cache", "GetItems"))
      return 0;
    return sd_bus_reply_method_return(m, "a((so)(so)(so)iiassusau)", 0);
  }

  // Runs from sd_bus_process when the registry replies. On an error the desktop's name stays
  // empty, and the application's Parent is then the null reference.
  static int onEmbedded(sd_bus_message* m, void* self, sd_bus_error*) {
    auto* b = static_cast<AtspiBridge*>(self);
    const char *name = nullptr, *path = nullptr;
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read(m, "(so)", &name, &path) >= 0) {
      b->desktopName_ = name;
      b->desktopPath_ = path;
    }
    return 0;
  }

  // The tree the frame handed over, and the events that tell what changed since the last one.
  void takeTree() {
    AccessTree next;
    WindowPlace place;
    {
      std::lock_guard<std::mutex> lock(shared_.mu);
      if (!shared_.fresh) return;
      next = shared_.tree;
      place = shared_.place;
      shared_.fresh = false;
    }
    // The old tree is kept whole for the comparison below, while tree_ already holds the new one.
    // A client that reacts to a signal therefore reads the new state.
    AccessTree last = std::move(tree_);
    bool wasActive = place_.active;
    bool first = !seen_;
    tree_ = std::move(next);
    place_ = place;
    seen_ = true;
    // Gives each node its number before anything can look it up: childId and GetAccessibleAtPoint
    // use ids_.at, which throws for a key that is not there.
    for (const AccessNode& n : tree_.nodes) idOf(n.key);
    // The first tree has nothing to be compared with, so it gives no events; clients read it by
    // asking.
    if (first) return;

    if (last.title != tree_.title) signal(1, "PropertyChange", "accessible-name", 0, 0, 's', tree_.title);
    if (place_.active != wasActive) {
      signal(1, "StateChanged", "active", place_.active, 0, 'i', "");
      emit(1, "org.a11y.atspi.Event.Window", place_.active ? "Activate" : "Deactivate", "", 0, 0, 's', "");
    }
    // Nodes gone, then nodes come: the window's children changed.
    for (size_t i = 0; i < last.nodes.size(); i++) {
      // The index is the node's place in the old tree, since the new one no longer has it. Its
      // number can still be found because ids_ keeps the keys of nodes that went away.
      if (!app::findNode(tree_, last.nodes[i].key)) childChanged("remove", int(i), idOf(last.nodes[i].key));
    }
    for (size_t i = 0; i < tree_.nodes.size(); i++) {
      const AccessNode& n = tree_.nodes[i];
      const AccessNode* was = app::findNode(last, n.key);
      int id = idOf(n.key);
      // A new node is reported as a child, with its focus if it has it. The continue is needed, as
      // there is no earlier node for the comparisons below.
      if (!was) {
        childChanged("add", int(i), id);
        if (n.focused) signal(id, "StateChanged", "focused", 1, 0, 'i', "");
        continue;
      }
      if (was->name != n.name) {
        signal(id, "PropertyChange", "accessible-name", 0, 0, 's', n.name);
        if (n.live && !n.name.empty()) announce(id, n.name);
      }
      if (was->disabled != n.disabled) {
        signal(id, "StateChanged", "enabled", !n.disabled, 0, 'i', "");
        signal(id, "StateChanged", "sensitive", !n.disabled, 0, 'i', "");
      }
      if (was->checked != n.checked) signal(id, "StateChanged", "checked", n.checked, 0, 'i', "");
      if (was->focused != n.focused) signal(id, "StateChanged", "focused", n.focused, 0, 'i', "");
      if (was->value != n.value) valueChanged(id, n.value);
      if (was->text != n.text) {
        // A change of text is told as the whole old text removed and the whole new one inserted,
        // with no search for the common part. From "ab" to "abc" that is a delete of 2 characters
        // at 0, then an insert of 3 at 0. The lengths count characters, not bytes.
        CodePoints before(was->text), after(n.text);
        signal(id, "TextChanged", "delete", 0, before.count(), 's', was->text);
        signal(id, "TextChanged", "insert", 0, after.count(), 's', n.text);
      }
    }
  }

  // Returns the key's number and hands out the next one when the key is new. Entries are not
  // erased, so a node that leaves and comes back has its old number, and a number is not reused
  // for another node.
  int idOf(const std::string& key) {
    auto [it, added] = ids_.try_emplace(key, nextId_);
    if (added) nextId_++;
    return it->second;
  }

  std::string pathOf(int id) const { return id == 0 ? rootPath : std::string(prefix) + "/" + std::to_string(id); }

  // An event signal (s i i v a{sv}) from object id: the variant holds a string or an int.
  void emit(int id, const char* iface, const char* member, const std::string& detail, int d1, int d2, char kind,
            const std::string& value) {
    sd_bus_message* m = nullptr;
    std::string path = pathOf(id);
    if (sd_bus_message_new_signal(bus_.get(), &m, path.c_str(), iface, member) < 0) return;
    sys::Message owned(m);
    sd_bus_message_append(m, "sii", detail.c_str(), d1, d2);
    if (kind == 's') {
      sd_bus_message_append(m, "v", "s", value.c_str());
    } else {
      sd_bus_message_append(m, "v", "i", 0);
    }
    sd_bus_message_append(m, "a{sv}", 0);
    sd_bus_send(bus_.get(), m, nullptr);
  }
  void signal(int id, const char* member, const std::string& detail, int d1, int d2, char kind,
              const std::string& value) {
    emit(id, eventObject, member, detail, d1, d2, kind, value);
  }
  void announce(int id, const std::string& text) {
    emit(id, eventObject, "Announcement", "", 1 /* polite */, 0, 's', text);
  }
  void valueChanged(int id, double v) {
    // Built by hand because the variant here holds a double, which emit does not offer.
    sd_bus_message* m = nullptr;
    std::string path = pathOf(id);
    if (sd_bus_message_new_signal(bus_.get(), &m, path.c_str(), eventObject, "PropertyChange") < 0) return;
    sys::Message owned(m);
    sd_bus_message_append(m, "siiv", "accessible-value", 0, 0, "d", v);
    sd_bus_message_append(m, "a{sv}", 0);
    sd_bus_send(bus_.get(), m, nullptr);
  }
  // Sent from the window, since the nodes are its direct children. The variant holds a reference
  // to the child, its bus name and path, so emit does not fit here either.
  void childChanged(const char* op, int index, int child) {
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_signal(bus_.get(), &m, pathOf(1).c_str(), eventObject, "ChildrenChanged") < 0) return;
    sys::Message owned(m);
    std::string path = pathOf(child);
    sd_bus_message_append(m, "sii", op, index, 0);
    sd_bus_message_append(m, "v", "(so)", unique_.c_str(), path.c_str());
    sd_bus_message_append(m, "a{sv}", 0);
    sd_bus_send(bus_.get(), m, nullptr);
  }

  // ---- Answering ------------------------------------------------------------------------------------
  // What a path names: the application (0), the window (1) or a node of the tree (its index).
  struct Object {
    // The id is -1 when a path names nothing. For ids from 2 on, resolve() sets node, and the
    // functions below rely on that when they use it unchecked. The pointer leads into tree_, so an
    // Object must not be kept past the call it was made for.
    int id = -1;
    const AccessNode* node = nullptr;
    int index = -1;  // in the window's children
  };
  // Turns a path into an object by its number, then looks for that number among the nodes of the
  // current tree. A node that has gone is therefore unknown, even though ids_ still has its key.
  Object resolve(const char* path) const {
    if (std::strcmp(path, rootPath) == 0) return {0, nullptr, 0};
    size_t n = std::strlen(prefix);
    if (std::strncmp(path, prefix, n) != 0 || path[n] != '/') return {};
    char* end = nullptr;
    long id = std::strtol(path + n + 1, &end, 10);
    // The whole last part must be a number: /12 passes, /12x leaves a rest and fails. 0 is
    // refused, as the application answers only at the root path.
    if (!end || *end || id < 1) return {};
    if (id == 1) return {1, nullptr, 0};
    for (size_t i = 0; i < tree_.nodes.size(); i++) {
      auto it = ids_.find(tree_.nodes[i].key);
      if (it != ids_.end() && it->second == id) return {int(id), &tree_.nodes[i], int(i)};
    }
    return {};
  }

  int appendRef(sd_bus_message* m, int id) const {
    std::string path = pathOf(id);
    return sd_bus_message_append(m, "(so)", unique_.c_str(), path.c_str());
  }
  int appendNullRef(sd_bus_message* m) const { return sd_bus_message_append(m, "(so)", "", nullPath); }

  uint32_t roleOf(const Object& o) const {
    if (o.id == 0) return roleApplication;
    if (o.id == 1) return roleFrame;
    return roleNumber(o.node->role);
  }
  std::string nameOf(const Object& o) const {
    if (o.id == 0 || o.id == 1) return tree_.title;
    return o.node->name;
  }
  int childCount(const Object& o) const {
    if (o.id == 0) return 1;
    if (o.id == 1) return int(tree_.nodes.size());
    return 0;
  }
  // Returns -1 for an index that is out of range or an object without children, which the caller
  // turns into the null reference. The window's children are in the order of the tree's nodes.
  int childId(const Object& o, int i) const {
    if (o.id == 0) return i == 0 ? 1 : -1;
    if (o.id == 1 && i >= 0 && size_t(i) < tree_.nodes.size()) return ids_.at(tree_.nodes[size_t(i)].key);
    return -1;
  }
  // This list must agree with the conditions in answer(): clients call what is named here, and an
  // interface that is listed but not dispatched would give them an unknown method.
  std::vector<std::string> interfaces(const Object& o) const {
    std::vector<std::string> out = {"org.a11y.atspi.Accessible"};
    if (o.id == 0) {
      out.push_back("org.a11y.atspi.Application");
      return out;
    }
    out.push_back("org.a11y.atspi.Component");
    if (o.node && isControl(*o.node)) out.push_back("org.a11y.atspi.Action");
    if (o.node && o.node->role == AccessNode::Role::progressBar) out.push_back("org.a11y.atspi.Value");
    if (o.node && hasText(*o.node)) out.push_back("org.a11y.atspi.Text");
    return out;
  }
  // Returns the low word, then the high word. An active window has bits 1, 8, 24, 25 and 30, so
  // its words are 0x43000102 and 0. A check box has bit 41, which is bit 9 of the second word.
  std::pair<uint32_t, uint32_t> states(const Object& o) const {
    uint64_t s = 0;
    auto set = [&](int bit) { s |= uint64_t(1) << bit; };
    if (o.id == 0) return {0, 0};
    set(stateVisible);
    set(stateShowing);
    set(stateEnabled);
    set(stateSensitive);
    if (o.id == 1) {
      if (place_.active) set(stateActive);
    } else {
      const AccessNode& n = *o.node;
      // Enabled and sensitive were set above for the window and the nodes alike, and a disabled
      // node takes both away again. takeTree sends the same pair when disabled changes.
      if (n.disabled) s &= ~((uint64_t(1) << stateEnabled) | (uint64_t(1) << stateSensitive));
      if (n.focusable) set(stateFocusable);
      if (n.focused) set(stateFocused);
      if (n.role == AccessNode::Role::checkBox) set(stateCheckable);
      if (n.checked) set(stateChecked);
      if (n.role == AccessNode::Role::text) {
        set(stateReadOnly);
        set(stateMultiLine);
      }
    }
    return {uint32_t(s), uint32_t(s >> 32)};
  }
  // The object's box in device pixels: on the screen (coordType 0) or in the window (1, 2).
  std::array<int, 4> extents(const Object& o, uint32_t coordType) const {
    // Bounds are in the tree's own units and k scales them to device pixels. With k = 1.5, a box
    // from 10 to 50 starts at 15 and is 60 wide. The conversion to int cuts fractions off. Without
    // a node the box is the full 900 by 580 surface.
    double k = tree_.k;
    ui::Rect r = o.node ? o.node->bounds : ui::Rect{0, 0, 900, 580};
    int x = int(r.minX * k), y = int(r.minY * k), w = int((r.maxX - r.minX) * k), h = int((r.maxY - r.minY) * k);
    if (coordType == 0) {
      x += place_.x;
      y += place_.y;
    }
    return {x, y, w, h};
  }
  std::string textOf(const Object& o) const {
    if (!o.node) return {};
    return o.node->role == AccessNode::Role::text ? o.node->text : o.node->name;
  }

  // Queues the event for the frame thread's next take(). The caller's reply goes out without
  // waiting for it, so a true answer means that the request was accepted, not that it has been
  // carried out.
  void ask(app::Event e) {
    std::lock_guard<std::mutex> lock(shared_.mu);
    shared_.asked.push_back(e);
  }

  static int onMessage(sd_bus_message* m, void* self, sd_bus_error* err) {
    uint8_t type = 0;
    // Returning 0 tells sd-bus that the message was not handled here, so other kinds of message
    // are left alone.
    if (sd_bus_message_get_type(m, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
    return static_cast<AtspiBridge*>(self)->answer(m, err);
  }

  // Finds the object, picks the interface and lets one function fill the reply. Those functions
  // share a convention: 1 means the reply is ready, 0 means the member is unknown, negative is a
  // failure. An interface is matched only on objects that have it, so the functions for Action and
  // Text can use o.node unchecked.
  int answer(sd_bus_message* m, sd_bus_error* err) {
    Object o = resolve(sd_bus_message_get_path(m));
    if (o.id < 0) {
      return sd_bus_error_set(err, "org.freedesktop.DBus.Error.UnknownObject", "no such object");
    }
    std::string iface = sd_bus_message_get_interface(m) ? sd_bus_message_get_interface(m) : "";
    std::string member = sd_bus_message_get_member(m) ? sd_bus_message_get_member(m) : "";
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(m, &reply) < 0) return -ENOMEM;
    sys::Message owned(reply);
    int r = 0;
    if (iface == "org.freedesktop.DBus.Properties") {
      r = properties(o, m, reply, member, err);
    } else if (iface == "org.a11y.atspi.Accessible") {
      r = accessible(o, m, reply, member);
    } else if (iface == "org.a11y.atspi.Component" && o.id != 0) {
      r = component(o, m, reply, member);
    } else if (iface == "org.a11y.atspi.Action" && o.node && isControl(*o.node)) {
      r = action(o, m, reply, member);
    } else if (iface == "org.a11y.atspi.Text" && o.node && hasText(*o.node)) {
      r = text(o, m, reply, member);
    } else if (iface == "org.a11y.atspi.Application" && o.id == 0 && member == "GetLocale") {
      r = sd_bus_message_append(reply, "s", "en_US.UTF-8");
    } else {
      return 0;  // sd-bus answers: unknown method
    }
    // With 0 the prepared reply is dropped unsent, and sd-bus answers that the method is unknown.
    // On a failure the half-filled reply is dropped too, and the caller gets an error in its
    // place.
    if (r == 0) return 0;
    if (r < 0 || sd_bus_error_is_set(err)) return r < 0 ? r : -EINVAL;
    // No bus is given, because the reply already knows the connection it was made from.
    return sd_bus_send(nullptr, reply, nullptr);
  }

  // Accessible's methods. 1 when answered, 0 for an unknown member, negative on failure.
  int accessible(const Object& o, sd_bus_message* m, sd_bus_message* reply, const std::string& member) {
    int r = 1;
    if (member == "GetChildAtIndex") {
      int i = 0;
      sd_bus_message_read(m, "i", &i);
      int c = childId(o, i);
      r = c < 0 ? appendNullRef(reply) : appendRef(reply, c);
    } else if (member == "GetChildren") {
      // An array of references has to be opened and closed around its elements. An object without
      // children skips the loop and still sends a valid empty array. The first failure ends the
      // loop and leaves the container open, since the reply is then not sent.
      r = sd_bus_message_open_container(reply, 'a', "(so)");
      for (int i = 0; r >= 0 && i < childCount(o); i++) r = appendRef(reply, childId(o, i));
      if (r >= 0) r = sd_bus_message_close_container(reply);
    } else if (member == "GetIndexInParent") {
      r = sd_bus_message_append(reply, "i", o.index);
    } else if (member == "GetRelationSet") {
      r = sd_bus_message_append(reply, "a(ua(so))", 0);
    } else if (member == "GetRole") {
      r = sd_bus_message_append(reply, "u", roleOf(o));
    } else if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
      r = sd_bus_message_append(reply, "s", atspiRoleName(roleOf(o)));
    } else if (member == "GetState") {
      auto [lo, hi] = states(o);
      r = sd_bus_message_append(reply, "au", 2, lo, hi);
    } else if (member == "GetAttributes") {
      if (o.node && o.node->live) {
        r = sd_bus_message_append(reply, "a{ss}", 2, "live", "polite", "container-live", "polite");
      } else {
        r = sd_bus_message_append(reply, "a{ss}", 1, "toolkit", "kiln");
      }
    } else if (member == "GetApplication") {
      r = appendRef(reply, 0);
    } else if (member == "GetInterfaces") {
      r = sd_bus_message_open_container(reply, 'a', "s");
      for (const std::string& i : interfaces(o))
        if (r >= 0) r = sd_bus_message_append(reply, "s", i.c_str());
      if (r >= 0) r = sd_bus_message_close_container(reply);
    } else {
      return 0;
    }
    return r < 0 ? r : 1;
  }

  // The answers rest on extents(), so coordinates follow the type the caller names. Only GrabFocus
  // has an effect, and that goes through ask().
  int component(const Object& o, sd_bus_message* m, sd_bus_message* reply, const std::string& member) {
    int r = 1;
    if (member == "GetExtents") {
      uint32_t t = 0;
      sd_bus_message_read(m, "u", &t);
      auto e = extents(o, t);
      r = sd_bus_message_append(reply, "(iiii)", e[0], e[1], e[2], e[3]);
    } else if (member == "GetPosition") {
      uint32_t t = 0;
      sd_bus_message_read(m, "u", &t);
      auto e = extents(o, t);
      r = sd_bus_message_append(reply, "ii", e[0], e[1]);
    } else if (member == "GetSize") {
      auto e = extents(o, 1);
      r = sd_bus_message_append(reply, "ii", e[2], e[3]);
    } else if (member == "Contains" || member == "GetAccessibleAtPoint") {
      int x = 0, y = 0;
      uint32_t t = 0;
      sd_bus_message_read(m, "iiu", &x, &y, &t);
      if (member == "Contains") {
        auto e = extents(o, t);
        // The right and bottom edges are outside: a box at x 10 with width 100 holds 109 but not
        // 110, so two boxes that touch do not both claim a point.
        r = sd_bus_message_append(reply, "b", x >= e[0] && x < e[0] + e[2] && y >= e[1] && y < e[1] + e[3]);
      } else {
        int found = -1;
        // Only the window has children to search. The loop does not stop at the first hit, so
        // where boxes overlap the later node in the tree wins. extents() looks at the node alone,
        // so the id of 0 passed here has no influence.
        for (size_t i = 0; o.id == 1 && i < tree_.nodes.size(); i++) {
          auto e = extents({0, &tree_.nodes[i], int(i)}, t);
          if (x >= e[0] && x < e[0] + e[2] && y >= e[1] && y < e[1] + e[3]) found = ids_.at(tree_.nodes[i].key);
        }
        r = found < 0 ? appendNullRef(reply) : appendRef(reply, found);
      }
    } else if (member == "GetLayer") {
      r = sd_bus_message_append(reply, "u", o.id == 1 ? 7u : 3u);  // the window layer, the widget layer
    } else if (member == "GetMDIZOrder") {
      r = sd_bus_message_append(reply, "n", int16_t(0));
    } else if (member == "GetAlpha") {
      r = sd_bus_message_append(reply, "d", 1.0);
    } else if (member == "GrabFocus") {
      bool can = o.node && o.node->focusable;
      // The event carries the node's box, as it is in the tree last taken, and not its number. A
      // node that cannot take the focus queues nothing and the caller is told false.
      if (can) ask(app::Event::focusOn(o.node->bounds));
      r = sd_bus_message_append(reply, "b", can);
    } else if (member == "SetExtents" || member == "SetPosition" || member == "SetSize" || member == "ScrollTo" ||
               member == "ScrollToPoint") {
      r = sd_bus_message_append(reply, "b", false);  // the window has one size and nothing scrolls by request
    } else {
      return 0;
    }
    return r < 0 ? r : 1;
  }

  // A control has exactly one action, at index 0. Its name depends on the role: toggle for a check
  // box, click for the others. NActions in property() must stay at 1 to match.
  int action(const Object& o, sd_bus_message* m, sd_bus_message* reply, const std::string& member) {
    int r = 1;
    const char* name = o.node->role == AccessNode::Role::checkBox ? "toggle" : "click";
    if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription" ||
        member == "GetKeyBinding") {
      int i = 0;
      sd_bus_message_read(m, "i", &i);
      const char* s = "";
      if (i == 0 && (member == "GetName" || member == "GetLocalizedName")) s = name;
      r = sd_bus_message_append(reply, "s", s);
    } else if (member == "GetActions") {
      r = sd_bus_message_append(reply, "a(sss)", 1, name, "", "");
    } else if (member == "DoAction") {
      int i = 0;
      sd_bus_message_read(m, "i", &i);
      // Another index or a node that is not focusable gives false, and no event is queued.
      bool can = i == 0 && o.node->focusable;
      if (can) ask(app::Event::activateOn(o.node->bounds));
      r = sd_bus_message_append(reply, "b", can);
    } else {
      return 0;
    }
    return r < 0 ? r : 1;
  }

  // The text is split into characters anew for each call, so the offsets fit the tree in use.
  // Offsets in requests and replies are characters; bytes appear only inside CodePoints.
  int text(const Object& o, sd_bus_message* m, sd_bus_message* reply, const std::string& member) {
    CodePoints t(textOf(o));
    int r = 1;
    auto piece = [&](int from, int to) {
      std::string s = t.sub(from, to);
      // The offsets sent back are the clamped ones, so they describe the string that is returned
      // and not what was asked for.
      return sd_bus_message_append(reply, "sii", s.c_str(), t.clamp(from), to < 0 ? t.count() : t.clamp(to));
    };
    // Granularity (GetStringAtOffset) 0 is a character; boundary (GetText*Offset) 0 is a character too;
    // every other unit is answered with the line, the console's unit.
    auto unit = [&](int offset, uint32_t kind) -> std::pair<int, int> {
      // At the end of the text both offsets clamp to count(), which gives an empty range.
      if (kind == 0) return {t.clamp(offset), t.clamp(offset + 1)};
      return t.line(offset);
    };
    if (member == "GetText") {
      int from = 0, to = -1;
      sd_bus_message_read(m, "ii", &from, &to);
      std::string s = t.sub(from, to);
      r = sd_bus_message_append(reply, "s", s.c_str());
    } else if (member == "GetCharacterAtOffset") {
      int at = 0;
      sd_bus_message_read(m, "i", &at);
      int32_t c = 0;
      // Outside the text the answer stays 0. The check comes first because sub() would clamp such
      // an offset and return an empty string, with nothing to decode.
      if (at >= 0 && at < t.count()) {
        std::string one = t.sub(at, at + 1);
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(one.data()), utf8proc_ssize_t(one.size()), &c);
      }
      r = sd_bus_message_append(reply, "i", c);
    } else if (member == "GetStringAtOffset" || member == "GetTextAtOffset" || member == "GetTextBeforeOffset" ||
               member == "GetTextAfterOffset") {
      int at = 0;
      uint32_t kind = 0;
      sd_bus_message_read(m, "iu", &at, &kind);
      auto [from, to] = unit(at, kind);
      // The unit before is the one that holds the character just ahead of this unit's start. In
      // "ab\ncd", offset 4 lies in the line [3, 5), so offset 2 is looked up and gives [0, 3). The
      // first unit has nothing before it and gives an empty range at 0.
      if (member == "GetTextBeforeOffset") {
        if (from == 0) {
          to = 0;
        } else {
          std::tie(from, to) = unit(from - 1, kind);
        }
      } else if (member == "GetTextAfterOffset") {
        // A unit's end is the next one's start, so the next is looked up from there: offset 1 in
        // "ab\ncd" ends at 3, which gives [3, 5). After the last unit the range is empty, at the
        // end of the text.
        if (to >= t.count()) {
          from = to = t.count();
        } else {
          std::tie(from, to) = unit(to, kind);
        }
      }
      r = piece(from, to);
    } else if (member == "GetAttributes" || member == "GetAttributeRun") {
      // An empty set of attributes that holds from 0 to the end, so a client sees one run and need
      // not ask again for later offsets.
      r = sd_bus_message_append(reply, "a{ss}ii", 0, 0, t.count());
    } else if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet") {
      r = sd_bus_message_append(reply, "a{ss}", 0);
    } else if (member == "GetAttributeValue") {
      r = sd_bus_message_append(reply, "s", "");
    } else if (member == "GetCharacterExtents" || member == "GetRangeExtents") {
      int a = 0, b = 0;
      uint32_t coord = 0;
      if (member == "GetCharacterExtents") {
        sd_bus_message_read(m, "iu", &a, &coord);
      } else {
        sd_bus_message_read(m, "iiu", &a, &b, &coord);
      }
      auto e = extents(o, coord);  // the node's box: the text's own layout stays in the frame
      r = sd_bus_message_append(reply, "iiii", e[0], e[1], e[2], e[3]);
    } else if (member == "GetOffsetAtPoint") {
      r = sd_bus_message_append(reply, "i", -1);
    } else if (member == "GetNSelections") {
      r = sd_bus_message_append(reply, "i", 0);
    } else if (member == "GetSelection") {
      r = sd_bus_message_append(reply, "ii", 0, 0);
    } else if (member == "GetBoundedRanges") {
      r = sd_bus_message_append(reply, "a(iisv)", 0);
    } else if (member == "SetCaretOffset" || member == "AddSelection" || member == "RemoveSelection" ||
               member == "SetSelection" || member == "ScrollSubstringTo" || member == "ScrollSubstringToPoint") {
      r = sd_bus_message_append(reply, "b", false);  // read-only text with no caret
    } else {
      return 0;
    }
    return r < 0 ? r : 1;
  }

  // Properties.Get, GetAll and Set of every interface the objects have.
  int properties(const Object& o, sd_bus_message* m, sd_bus_message* reply, const std::string& member,
                 sd_bus_error* err) {
    const char* iface = nullptr;
    // Get, GetAll and Set all begin with the interface's name, so it is read once here. The
    // branches below go on reading the same message from the next argument.
    if (sd_bus_message_read(m, "s", &iface) < 0 || !iface) return -EINVAL;
    std::string in = iface;
    if (member == "Set") {
      const char* name = nullptr;
      sd_bus_message_read(m, "s", &name);
      // Id is the one property that can be written; it is stored and handed back when asked for.
      // The value comes inside a variant, which must be entered before the int can be read. Other
      // writes are refused as read-only.
      if (in == "org.a11y.atspi.Application" && name && std::strcmp(name, "Id") == 0) {
        int32_t id = 0;
        if (sd_bus_message_enter_container(m, 'v', "i") >= 0) sd_bus_message_read(m, "i", &id);
        appId_ = id;
        return 1;
      }
      sd_bus_error_set(err, "org.freedesktop.DBus.Error.PropertyReadOnly", "read-only");
      return -EACCES;
    }
    // The names this object has on the interface asked for. The list stays empty for an interface
    // it lacks, so Get then fails with an unknown property and GetAll gives an empty dictionary.
    std::vector<std::string> names;
    if (in == "org.a11y.atspi.Accessible") {
      names = {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"};
    } else if (in == "org.a11y.atspi.Application" && o.id == 0) {
      names = {"ToolkitName", "Version", "AtspiVersion", "Id"};
    } else if (in == "org.a11y.atspi.Action" && o.node && isControl(*o.node)) {
      names = {"NActions"};
    } else if (in == "org.a11y.atspi.Value" && o.node && o.node->role == AccessNode::Role::progressBar) {
      names = {"MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue", "Text"};
    } else if (in == "org.a11y.atspi.Text" && o.node && hasText(*o.node)) {
      names = {"CharacterCount", "CaretOffset"};
    }
    if (member == "Get") {
      const char* name = nullptr;
      sd_bus_message_read(m, "s", &name);
      if (!name || std::find(names.begin(), names.end(), name) == names.end()) {
        sd_bus_error_set(err, "org.freedesktop.DBus.Error.UnknownProperty", "no such property");
        return -ENOENT;
      }
      // The name has passed the list above, so property() is reached only for an object that has
      // it.
      return property(o, name, reply) < 0 ? -EINVAL : 1;
    }
    if (member == "GetAll") {
      // A dictionary is an array of entries, each opened, given its name and its variant, and
      // closed. Once a step fails r stays negative, and the steps left are skipped.
      int r = sd_bus_message_open_container(reply, 'a', "{sv}");
      for (const std::string& n : names) {
        if (r >= 0) r = sd_bus_message_open_container(reply, 'e', "sv");
        if (r >= 0) r = sd_bus_message_append(reply, "s", n.c_str());
        if (r >= 0) r = property(o, n, reply);
        if (r >= 0) r = sd_bus_message_close_container(reply);
      }
      if (r >= 0) r = sd_bus_message_close_container(reply);
      return r < 0 ? r : 1;
    }
    return 0;
  }

  // One property's value, as a variant.
  int property(const Object& o, const std::string& name, sd_bus_message* reply) {
    // Properties are found by name alone, without the interface, so two interfaces cannot give the
    // same name different values here. A new name must also be added to the list in properties(),
    // or no client can reach it.
    if (name == "Name") return sd_bus_message_append(reply, "v", "s", nameOf(o).c_str());
    if (name == "Description" || name == "AccessibleId" || name == "Text")
      return sd_bus_message_append(reply, "v", "s", "");
    if (name == "Locale") return sd_bus_message_append(reply, "v", "s", "en_US.UTF-8");
    if (name == "ChildCount") return sd_bus_message_append(reply, "v", "i", childCount(o));
    if (name == "Parent") {
      int r = sd_bus_message_open_container(reply, 'v', "(so)");
      if (r < 0) return r;
      // The chain of parents runs from a node to the window, from there to the application, and on
      // to the desktop that the registry named. Until its answer has come, the application's
      // parent is the null reference.
      if (o.id == 0) {
        r = desktopName_.empty() ? appendNullRef(reply)
                                 : sd_bus_message_append(reply, "(so)", desktopName_.c_str(), desktopPath_.c_str());
      } else {
        r = appendRef(reply, o.id == 1 ? 0 : 1);
      }
      if (r < 0) return r;
      return sd_bus_message_close_container(reply);
    }
    if (name == "ToolkitName") return sd_bus_message_append(reply, "v", "s", "kiln");
    if (name == "Version") return sd_bus_message_append(reply, "v", "s", "1");
    if (name == "AtspiVersion") return sd_bus_message_append(reply, "v", "s", "2.1");
    if (name == "Id") return sd_bus_message_append(reply, "v", "i", appId_);
    if (name == "NActions") return sd_bus_message_append(reply, "v", "i", 1);
    if (name == "MinimumValue" || name == "MinimumIncrement") return sd_bus_message_append(reply, "v", "d", 0.0);
    if (name == "MaximumValue") return sd_bus_message_append(reply, "v", "d", 100.0);
    // Uses the node unchecked: properties() lists this name for progress bars only, and those have
    // one.
    if (name == "CurrentValue") return sd_bus_message_append(reply, "v", "d", o.node->value);
    if (name == "CharacterCount") return sd_bus_message_append(reply, "v", "i", CodePoints(textOf(o)).count());
    if (name == "CaretOffset") return sd_bus_message_append(reply, "v", "i", 0);
    return -EINVAL;
  }

  // Set at the start, then read by the bridge's thread only.
  std::string xAddress_;
  int wake_[2] = {-1, -1};  // a byte written here wakes the thread: a new tree, or the end
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};  // the thread has returned (no bus, or the bus went away)
  Shared shared_;
  // The bridge's thread alone.
  sys::Bus bus_;
  // This connection's name on the bus, set once in serve(). Together with a path it makes each
  // object reference that is sent out.
  std::string unique_;
  std::string desktopName_, desktopPath_;
  int32_t appId_ = 0;
  AccessTree tree_;
  WindowPlace place_;
  // Set once a first tree has been taken; until then there is nothing to compare and no events are
  // sent.
  bool seen_ = false;
  std::map<std::string, int> ids_;
  // Starts at 2 because 0 stands for the application and 1 for the window.
  int nextId_ = 2;
  std::thread thread_;
};

}  // namespace

// Does not wait for the bus, since connecting happens on the new thread. A bus that cannot be
// reached shows later, when serving() turns false. The window handle has no use here.
std::unique_ptr<AccessBridge> startAccessBridge(void*, const std::string& busAddress) {
  return std::make_unique<AtspiBridge>(busAddress);
}

}  // namespace kiln::platform
