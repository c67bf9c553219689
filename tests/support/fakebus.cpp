/*
 * Runs a private D-Bus daemon as a child process and plays the desktop services on it: the
 * portal's file chooser, inhibit and settings interfaces, the notification service, and a listener
 * for launcher entry signals. The services live on one thread that owns their bus connection; its
 * handlers decode a call, record it in the shared State and answer from the options. Tests read
 * copies of those records from their own thread. A changed setting goes the other way: it is
 * queued in State, and the services' thread stores and signals it. The daemon must be up before a
 * desktop is given its address.
 */
#include "support/fakebus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>

namespace kiln::testing {

// ---- The daemon ---------------------------------------------------------------------------------------

PrivateBus::PrivateBus() {
  // A session bus that starts no services: a name nobody owns stays unknown, as on a desktop without it.
  std::string config = dir_ / "bus.conf";
  // The open policy lets the fake services own their well-known names and lets clients call them.
  // The socket lies under dir_, apart from the real session bus.
  writeFile(config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" +
                (dir_ / "bus") +
                "</listen>\n"
                "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
  // Carries the daemon's address back to this process. A failure here or further down returns
  // before address_ and the environment variable are set.
  int fds[2];
  if (pipe(fds) != 0) return;
  // Made before the fork: the child of a threaded process only calls exec.
  std::string configArg = "--config-file=" + config, printTo = "--print-address=" + std::to_string(fds[1]);
  std::string logPath =
      dir_ / "daemon.log";  // its complaints as root (the fd limit) stay out of the test output
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // When the log cannot be opened, the daemon keeps the inherited error output.
    if (log >= 0) dup2(log, 2);
    execl(KILN_DBUS_DAEMON, "dbus-daemon", "--nofork", "--nopidfile", configArg.c_str(), printTo.c_str(),
          (char*)nullptr);
    // Reached only when exec fails. _exit skips the exit handlers and the stdio buffers that the
    // child copied from the test process.
    _exit(127);
  }
  // The child must hold the only write end; otherwise the read below would never see the end of
  // the pipe if the daemon died without printing.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  // Kept before the address is read, so that the destructor also reaps a daemon that never
  // announced one.
  daemon_ = pid;
  // The daemon prints its address once it listens.
  std::string line;
  // Read byte by byte up to the newline: the daemon goes on running, so waiting for the end of the
  // pipe could block forever.
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  if (line.empty()) return;
  address_ = line;
  env_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
}

PrivateBus::~PrivateBus() {
  env_.reset();
  // Without this check kill would act on a whole group: pid 0 means the caller's process group and
  // -1 every process it may signal. The wait leaves no zombie behind.
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
  }
}

// ---- The services ---------------------------------------------------------------------------------------

struct FakeDesktop::State {
  FakeDesktopOptions options;
  // Guards the lists below and options.values, which signalChanges edits. The other options are
  // set before the thread starts and only read after that, so handlers use them without the lock.
  std::mutex mu;
  std::vector<OpenFileCall> opened;
  std::vector<NotifyCall> notified;
  std::vector<InhibitCall> inhibited;
  std::vector<FakeSetting> changes;  // not yet signalled; the services' thread applies them
  std::vector<LauncherEntryUpdate> updates;
};

namespace {

using State = FakeDesktop::State;

// The property is registered with offset 0, so sd-bus passes the State pointer unchanged as data.
int getVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
               sd_bus_error*) {
  return sd_bus_message_append(reply, "u", static_cast<State*>(data)->options.portalVersion);
}

// Builds the path a portal client can work out for itself: sender ":1.42" with token "kiln" gives
// ".../request/1_42/kiln". Colons and dots are not allowed in an object path.
std::string requestPath(const char* sender, const std::string& token) {
  std::string s = sender[0] == ':' ? sender + 1 : sender;
  for (char& c : s)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + s + "/" + token;
}

struct ReplyUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Reply = std::unique_ptr<sd_bus_message, ReplyUnref>;

// A setting's value in `wraps` variants.
int appendSetting(sd_bus_message* m, const FakeSetting& s, int wraps) {
  // Null when the value is a double; this one test picks both the type string and the append call.
  const bool* flag = std::get_if<bool>(&s.value);
  const char* type = flag ? "b" : "d";
  int r = 0;
  // Each variant is opened with the type of what it holds. A bool in two wraps opens one variant
  // of "v", then one of "b", and both are closed again after the value.
  for (int i = 0; i < wraps && r >= 0; i++)
    r = sd_bus_message_open_container(m, 'v', i + 1 < wraps ? "v" : type);
  if (r >= 0)
    r = flag ? sd_bus_message_append(m, "b", int(*flag))
             : sd_bus_message_append(m, "d", std::get<double>(s.value));
  for (int i = 0; i < wraps && r >= 0; i++) r = sd_bus_message_close_container(m);
  return r;
}

// Records the call, replies with the request's handle and then sends the Response signal on that
// handle. The answer comes from the options at once, without waiting for anything.
int onOpenFile(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* st = static_cast<State*>(data);
  OpenFileCall call;
  const char *parent = nullptr, *title = nullptr;
  int r = sd_bus_message_read(m, "ss", &parent, &title);
  if (r < 0) return r;
  call.parent = parent;
  call.title = title;
  call.sender = sd_bus_message_get_sender(m);
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    int flag = 0;
    const char* text = nullptr;
    // A known key whose value has another type fails its read and ends in the skip branch, so the
    // field keeps its default and the call goes on.
    if (std::strcmp(key, "handle_token") == 0 && sd_bus_message_read(m, "v", "s", &text) >= 0) {
      call.token = text;
    } else if (std::strcmp(key, "directory") == 0 && sd_bus_message_read(m, "v", "b", &flag) >= 0) {
      call.directory = flag;
    } else if (std::strcmp(key, "modal") == 0 && sd_bus_message_read(m, "v", "b", &flag) >= 0) {
      call.modal = flag;
    } else {
      // The value must be consumed even when it is not wanted, because sd-bus refuses to leave a
      // container that still has unread content.
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  std::string handle = requestPath(call.sender.c_str(), call.token.empty() ? "t0" : call.token);
  {
    // Recorded before the reply is sent, so a test that has seen the reply finds the call in
    // openFileCalls().
    std::lock_guard<std::mutex> lock(st->mu);
    st->opened.push_back(call);
  }
  if ((r = sd_bus_reply_method_return(m, "o", handle.c_str())) < 0) return r;

  // The user's answer, after the reply, as a portal gives it when its dialog closes.
  sd_bus* bus = sd_bus_message_get_bus(m);
  sd_bus_message* sig = nullptr;
  r = sd_bus_message_new_signal(bus, &sig, handle.c_str(), "org.freedesktop.portal.Request", "Response");
  if (r >= 0) r = sd_bus_message_append(sig, "u", st->options.response);
  if (r >= 0) r = sd_bus_message_open_container(sig, 'a', "{sv}");
  // Only response 0 carries the "uris" entry; other codes send an empty dictionary. An empty list
  // in the options still gives the entry, with an empty array.
  if (r >= 0 && st->options.response == 0) {
    std::vector<const char*> uris;
    for (const std::string& u : st->options.uris) uris.push_back(u.c_str());
    // sd_bus_message_append_strv finds the end of the array by its null pointer.
    uris.push_back(nullptr);
    r = sd_bus_message_open_container(sig, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(sig, "s", "uris");
    if (r >= 0) r = sd_bus_message_open_container(sig, 'v', "as");
    if (r >= 0) r = sd_bus_message_append_strv(sig, const_cast<char**>(uris.data()));
    if (r >= 0) r = sd_bus_message_close_container(sig);
    if (r >= 0) r = sd_bus_message_close_container(sig);
  }
  if (r >= 0) r = sd_bus_message_close_container(sig);
  if (r >= 0) r = sd_bus_send(bus, sig, nullptr);
  sd_bus_message_unref(sig);
  // A positive result tells sd-bus that the call has been dealt with.
  return r < 0 ? r : 1;
}

int onNotify(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* st = static_cast<State*>(data);
  NotifyCall call;
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  int r = sd_bus_message_read(m, "susss", &app, &call.replaces, &icon, &summary, &body);
  if (r < 0) return r;
  call.app = app;
  call.icon = icon;
  call.summary = summary;
  call.body = body;
  // sd-bus allocates the array and each string in it, and the caller frees both. The loop also
  // copes with a null array.
  char** actions = nullptr;
  if ((r = sd_bus_message_read_strv(m, &actions)) < 0) return r;
  for (char** a = actions; a && *a; a++) {
    call.actions.push_back(*a);
    free(*a);
  }
  free(actions);
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    // Unlike in onOpenFile, a hint of the wrong type ends the call with an error here, so
    // malformed hints show up at the sender.
    if (std::strcmp(key, "desktop-entry") == 0) {
      const char* v = nullptr;
      if ((r = sd_bus_message_read(m, "v", "s", &v)) < 0) return r;
      call.desktopEntry = v;
    } else if (std::strcmp(key, "image-data") == 0) {
      int alpha = 0;
      const void* bytes = nullptr;
      size_t n = 0;
      // The image is a structure inside a variant, so two containers are entered here and two are
      // left below.
      if ((r = sd_bus_message_enter_container(m, 'v', "(iiibiiay)")) < 0) return r;
      if ((r = sd_bus_message_enter_container(m, 'r', "iiibiiay")) < 0) return r;
      if ((r = sd_bus_message_read(m, "iiibii", &call.width, &call.height, &call.rowstride, &alpha,
                                   &call.bits, &call.channels)) < 0)
        return r;
      if ((r = sd_bus_message_read_array(m, 'y', &bytes, &n)) < 0) return r;
      call.alpha = alpha;
      // The bytes belong to the message and go away with it, hence the copy.
      call.pixels.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
    } else {
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  // The timeout follows the hints on the wire and can be read only once their array has been left.
  if ((r = sd_bus_message_read(m, "i", &call.timeout)) < 0) return r;
  uint32_t id;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    st->notified.push_back(call);
    // Ids count from 1, so the third notification gets 3. A call that replaces an earlier one is
    // recorded as a new entry and gets a new id as well.
    id = uint32_t(st->notified.size());
  }
  return sd_bus_reply_method_return(m, "u", id);
}

// Finds the inhibition by the object path the call was sent to. The entry stays in the list,
// marked closed, so that tests can see both the start and the end.
int onClose(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* st = static_cast<State*>(data);
  std::string path = sd_bus_message_get_path(m);
  {
    std::lock_guard<std::mutex> lock(st->mu);
    for (InhibitCall& c : st->inhibited)
      if (c.handle == path) c.closed = true;
  }
  return sd_bus_reply_method_return(m, "");
}

// sd-bus keeps a pointer to a vtable, not a copy, so this table and those below are constants that
// outlive the connection.
const sd_bus_vtable requestVtable[] = {SD_BUS_VTABLE_START(0),
                                       SD_BUS_METHOD("Close", "", "", onClose, SD_BUS_VTABLE_UNPRIVILEGED),
                                       SD_BUS_VTABLE_END};

int onInhibit(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* st = static_cast<State*>(data);
  InhibitCall call;
  const char* window = nullptr;
  int r = sd_bus_message_read(m, "su", &window, &call.flags);
  if (r < 0) return r;
  call.window = window;
  std::string token = "t0";
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    const char* text = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    if (std::strcmp(key, "reason") == 0 && sd_bus_message_read(m, "v", "s", &text) >= 0) {
      call.reason = text;
    } else if (std::strcmp(key, "handle_token") == 0 && sd_bus_message_read(m, "v", "s", &text) >= 0) {
      token = text;
    } else {
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  {
    std::lock_guard<std::mutex> lock(st->mu);
    // The running number keeps handles distinct when a token repeats: two calls with "kiln" end in
    // "kilnn0" and "kilnn1". A caller has to close the handle from the reply, not a path it built
    // from its token. Size and insertion share one lock, so the number matches the entry's index.
    token += "n" + std::to_string(st->inhibited.size());
    call.handle = requestPath(sd_bus_message_get_sender(m), token);
    st->inhibited.push_back(call);
  }
  // The request lives as an object of its own, which the caller closes to end it.
  r = sd_bus_add_object_vtable(sd_bus_message_get_bus(m), nullptr, call.handle.c_str(),
                               "org.freedesktop.portal.Request", requestVtable, st);
  // No slot was asked for, so the object stays registered until the connection closes, even after
  // Close was called on it.
  if (r < 0) return r;
  return sd_bus_reply_method_return(m, "o", call.handle.c_str());
}

// The setting asked for, appended to reply in `wraps` variants; NotFound when the portal has none.
int onReadIn(sd_bus_message* m, void* data, sd_bus_error* error, int wraps) {
  auto* st = static_cast<State*>(data);
  const char *group = nullptr, *key = nullptr;
  int r = sd_bus_message_read(m, "ss", &group, &key);
  if (r < 0) return r;
  // A copy, so that the lock is released before the reply is built and sent.
  std::optional<FakeSetting> found;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    for (const FakeSetting& v : st->options.values)
      if (v.group == group && v.key == key) found = v;
  }
  // sd_bus_error_set returns a negative code, and returning it makes sd-bus send this error as the
  // reply.
  if (!found)
    return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
  sd_bus_message* reply = nullptr;
  if ((r = sd_bus_message_new_method_return(m, &reply)) < 0) return r;
  Reply owned(reply);
  r = appendSetting(reply, *found, wraps);
  return r < 0 ? r : sd_bus_send(nullptr, reply, nullptr);
}

// Read nests the value in two variants and ReadOne in one: true arrives as a variant holding a
// variant holding the bool from Read, and as a single variant from ReadOne.
int onRead(sd_bus_message* m, void* data, sd_bus_error* error) {
  return onReadIn(m, data, error, 2);
}
int onReadOne(sd_bus_message* m, void* data, sd_bus_error* error) {
  return onReadIn(m, data, error, 1);
}

// The table for settings below version 2: it has no ReadOne, so a client that tries it gets an
// error and has to use Read.
const sd_bus_vtable settingsVtable1[] = {SD_BUS_VTABLE_START(0),
                                         SD_BUS_METHOD("Read", "ss", "v", onRead, SD_BUS_VTABLE_UNPRIVILEGED),
                                         SD_BUS_VTABLE_END};
const sd_bus_vtable settingsVtable2[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Read", "ss", "v", onRead, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ReadOne", "ss", "v", onReadOne, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

// The changes asked for since the last call: each one kept and signalled.
void signalChanges(sd_bus* bus, State* st) {
  std::vector<FakeSetting> changes;
  {
    std::lock_guard<std::mutex> lock(st->mu);
    // Takes the whole queue in one step; a change added after this waits for the next pass.
    changes.swap(st->changes);
    for (const FakeSetting& c : changes) {
      auto& values = st->options.values;
      auto it = std::find_if(values.begin(), values.end(),
                             [&](const FakeSetting& v) { return v.group == c.group && v.key == c.key; });
      // Stored before any signal goes out, so a client that reads the setting again when signalled
      // gets the new value.
      if (it == values.end())
        values.push_back(c);
      else
        *it = c;
    }
  }
  for (const FakeSetting& c : changes) {
    sd_bus_message* sig = nullptr;
    int r = sd_bus_message_new_signal(bus, &sig, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged");
    // Holds null when the signal could not be created; the steps below are then skipped and
    // nothing is released.
    Reply owned(sig);
    if (r >= 0) r = sd_bus_message_append(sig, "ss", c.group.c_str(), c.key.c_str());
    if (r >= 0) r = appendSetting(sig, c, 1);
    if (r >= 0) sd_bus_send(bus, sig, nullptr);
  }
}

// Called for a broadcast signal, not a method call, so there is no reply. Keys the sender left out
// keep the defaults of LauncherEntryUpdate.
int onLauncherEntry(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* st = static_cast<State*>(data);
  LauncherEntryUpdate u;
  u.path = sd_bus_message_get_path(m);
  const char* uri = nullptr;
  int r = sd_bus_message_read(m, "s", &uri);
  if (r < 0) return r;
  u.uri = uri;
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    double progress = 0;
    int visible = 0;
    if (std::strcmp(key, "progress") == 0 && sd_bus_message_read(m, "v", "d", &progress) >= 0) {
      u.progress = progress;
    } else if (std::strcmp(key, "progress-visible") == 0 && sd_bus_message_read(m, "v", "b", &visible) >= 0) {
      u.visible = visible != 0;
    } else {
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  std::lock_guard<std::mutex> lock(st->mu);
  st->updates.push_back(u);
  // Zero leaves the message open to other handlers.
  return 0;
}

const sd_bus_vtable inhibitVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Inhibit", "sua{sv}", "o", onInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// The signature strings must agree with what the handlers read and append; sd-bus checks a call
// against them before it runs the handler.
const sd_bus_vtable chooserVtable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("version", "u", getVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", onOpenFile, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

const sd_bus_vtable notificationsVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

}  // namespace

FakeDesktop::FakeDesktop(const std::string& address, FakeDesktopOptions options)
    : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  // Makes the constructor wait until the services are registered or have failed, so a test can
  // call them as soon as it has the object.
  std::promise<bool> started;
  auto isReady = started.get_future();
  // The connection is opened, used and closed on this thread alone, because an sd-bus connection
  // must not be shared between threads.
  thread_ = std::thread([this, address, &started] {
    sd_bus* bus = nullptr;
    // A connection made by hand has to be declared a bus client; only then does it greet the
    // daemon and get the unique name that owning names and receiving calls depend on.
    bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
              sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
    const FakeDesktopOptions& o = state_->options;
    if (ok && o.portal) {
      ok = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop",
                                    "org.freedesktop.portal.FileChooser", chooserVtable, state_.get()) >= 0;
    }
    if (ok && o.inhibit) {
      ok = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop",
                                    "org.freedesktop.portal.Inhibit", inhibitVtable, state_.get()) >= 0;
    }
    if (ok && o.settings) {
      ok = sd_bus_add_object_vtable(
               bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
               o.settingsVersion >= 2 ? settingsVtable2 : settingsVtable1, state_.get()) >= 0;
    }
    // The portal interfaces share one name, requested once and after their objects are in place,
    // so whoever sees the name appear also finds the interfaces.
    if (ok && (o.portal || o.inhibit || o.settings))
      ok = sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) >= 0;
    if (ok && o.notifications) {
      ok =
          sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                                   "org.freedesktop.Notifications", notificationsVtable, state_.get()) >= 0 &&
          sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) >= 0;
    }
    // Listening needs no name of its own: the match accepts the signal from whatever sender and
    // path it comes.
    if (ok && o.dock) {
      ok = sd_bus_match_signal(bus, nullptr, nullptr, nullptr, "com.canonical.Unity.LauncherEntry", "Update",
                               onLauncherEntry, state_.get()) >= 0;
    }
    started.set_value(ok);
    while (ok && !stop_) {
      signalChanges(bus, state_.get());
      int r = sd_bus_process(bus, nullptr);
      if (r < 0) break;
      // Waits only when nothing was left to process, and for at most 20000 microseconds, so a stop
      // or a queued setting change is noticed after about 20 ms even on a silent bus.
      if (r == 0) sd_bus_wait(bus, 20000);
    }
    // Sends what is still queued before closing. A failed start arrives here too, having skipped
    // the loop.
    sd_bus_flush_close_unref(bus);
  });
  ready_ = isReady.get();
}

// The thread uses state_ and must be joined before the members are destroyed. It is joined after a
// failed start as well.
FakeDesktop::~FakeDesktop() {
  stop_ = true;
  thread_.join();
}

// Returns a copy, as do the other accessors, because the services' thread may add to the list at
// any moment.
std::vector<OpenFileCall> FakeDesktop::openFileCalls() {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->opened;
}

std::vector<InhibitCall> FakeDesktop::inhibitCalls() {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->inhibited;
}

std::vector<LauncherEntryUpdate> FakeDesktop::launcherEntryUpdates() {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->updates;
}

// Only queues the change; the services' thread stores and signals it on its next pass, so a test
// has to wait for the effect.
void FakeDesktop::changeSetting(FakeSetting s) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->changes.push_back(std::move(s));
}

std::vector<NotifyCall> FakeDesktop::notifyCalls() {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->notified;
}

}  // namespace kiln::testing
