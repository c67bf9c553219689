// The portal's folder chooser: OpenFile with "directory" set, then the Response signal of the request
// object it names, which arrives when the user closes the dialog.
//
//   version property   portal present and new enough (3 added "directory"), else the caller falls back
//   GetNameOwner       the portal's unique name, so that only its own Response is taken
//   match + OpenFile   the match is added first, on the request path the handle token predicts
//   Response           0 with "uris": the folder; 1 (cancelled) or 2 (ended otherwise): nothing
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "sys/bus_posix.h"
#include "sys/portal.h"
#include "sys/strings.h"

namespace kiln::sys {

namespace {

const char* const portalName = "org.freedesktop.portal.Desktop";
const char* const portalPath = "/org/freedesktop/portal/desktop";
const char* const chooserInterface = "org.freedesktop.portal.FileChooser";

struct Pending {
  const char* owner = nullptr;  // the portal's unique name
  bool answered = false;
  std::optional<std::string> uri;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first entry of the "uris" result, read from the a{sv} results of a Response.
std::optional<std::string> firstURI(sd_bus_message* m) {
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return std::nullopt;
  std::optional<std::string> uri;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0) return std::nullopt;
    if (std::strcmp(key, "uris") == 0 && sd_bus_message_enter_container(m, 'v', "as") > 0) {
      const char* first = nullptr;
      if (sd_bus_message_enter_container(m, 'a', "s") > 0) {
        if (sd_bus_message_read(m, "s", &first) > 0 && !uri) uri = first;
        sd_bus_message_skip(m, nullptr);  // the rest of the array
        sd_bus_message_exit_container(m);
      }
      sd_bus_message_exit_container(m);
    } else if (sd_bus_message_skip(m, "v") < 0) {
      return std::nullopt;
    }
    sd_bus_message_exit_container(m);
  }
  return uri;
}

int onResponse(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* p = static_cast<Pending*>(data);
  const char* sender = sd_bus_message_get_sender(m);
  if (!sender || std::strcmp(sender, p->owner) != 0) return 0;  // someone else's signal on our path
  uint32_t response = 2;
  if (sd_bus_message_read(m, "u", &response) < 0) response = 2;
  if (response == 0) p->uri = firstURI(m);
  p->answered = true;
  return 0;
}

// The request object path the portal will use for this token: the caller's unique name without its
// colon, dots turned into underscores.
std::string requestPath(const char* uniqueName, const std::string& token) {
  std::string sender = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(portalPath) + "/request/" + sender + "/" + token;
}

// A handle token no other request of this process uses.
std::string newToken() {
  static std::atomic<unsigned> next{0};
  return strf("kiln_%d_%u", int(getpid()), next++);
}

// OpenFile(parent window, title, options) with the token and "directory" set; gives the request path.
Result<std::string> openFile(sd_bus* bus, const std::string& title, const std::string& token) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_message_new_method_call(bus, &raw, portalName, portalPath, chooserInterface, "OpenFile");
  Message call(raw);
  if (r >= 0) r = sd_bus_message_append(call.get(), "ss", "", title.c_str());
  if (r >= 0) r = sd_bus_message_append(call.get(), "a{sv}", 3, "handle_token", "s", token.c_str(),
                                        "directory", "b", 1, "modal", "b", 1);
  if (r < 0) return busError("no desktop portal", r);
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  r = sd_bus_call(bus, call.get(), 0, &err, &reply);
  Message answer(reply);
  const char* handle = nullptr;
  if (r >= 0) r = sd_bus_message_read(answer.get(), "o", &handle);
  Error failed = r < 0 ? busError("no desktop portal", r, &err) : Error();
  sd_bus_error_free(&err);
  if (failed) return failed;
  return std::string(handle);
}

Error addResponseMatch(sd_bus* bus, const std::string& path, Pending* p, sd_bus_slot** slot) {
  int r = sd_bus_match_signal(bus, slot, p->owner, path.c_str(), "org.freedesktop.portal.Request", "Response",
                              onResponse, p);
  if (r < 0) return busError("no desktop portal", r);
  return {};
}

}  // namespace

std::optional<std::string> pathFromFileURI(std::string_view uri) {
  if (!startsWith(uri, "file://")) return std::nullopt;
  uri.remove_prefix(7);
  if (startsWith(uri, "localhost/")) uri.remove_prefix(9);
  if (!startsWith(uri, "/")) return std::nullopt;
  std::string path;
  for (size_t i = 0; i < uri.size(); i++) {
    if (uri[i] != '%') {
      path.push_back(uri[i]);
      continue;
    }
    int hi = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1, lo = hi >= 0 ? hexValue(uri[i + 2]) : -1;
    if (lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    path.push_back(char(hi * 16 + lo));
    i += 2;
  }
  return path;
}

Result<std::optional<std::string>> portalFolder(const std::string& title) {
  auto opened = openSessionBus(10);
  if (!opened.ok()) return Error::wrap("no desktop portal", opened.error());
  sd_bus* bus = opened->get();

  sd_bus_error err = SD_BUS_ERROR_NULL;
  uint32_t version = 0;
  int r = sd_bus_get_property_trivial(bus, portalName, portalPath, chooserInterface, "version", &err, 'u',
                                      &version);
  const char* owner = nullptr;
  sd_bus_message* reply = nullptr;
  if (r >= 0) {
    r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &err, &reply, "s", portalName);
  }
  Message ownerReply(reply);
  if (r >= 0) r = sd_bus_message_read(ownerReply.get(), "s", &owner);
  Error failed = r < 0 ? busError("no desktop portal", r, &err) : Error();
  sd_bus_error_free(&err);
  if (failed) return failed;
  if (version < 3) return Error::msg(strf("no desktop portal: version %u of its file chooser picks no folders", version));

  const char* unique = nullptr;
  if ((r = sd_bus_get_unique_name(bus, &unique)) < 0) return busError("no desktop portal", r);
  Pending pending;
  pending.owner = owner;
  std::string token = newToken();
  std::string expected = requestPath(unique, token);
  sd_bus_slot* slot = nullptr;
  KILN_TRY(addResponseMatch(bus, expected, &pending, &slot));

  auto handle = openFile(bus, title, token);
  if (!handle.ok()) {
    sd_bus_slot_unref(slot);
    return handle.error();
  }
  if (*handle != expected) {  // a portal older than handle tokens names its own request object
    sd_bus_slot_unref(slot);
    slot = nullptr;
    KILN_TRY(addResponseMatch(bus, *handle, &pending, &slot));
  }

  // From here the user may be looking at a dialog: a lost connection ends the request with no answer
  // instead of opening a second dialog.
  while (!pending.answered) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_slot_unref(slot);
  if (!pending.uri) return std::optional<std::string>();
  return pathFromFileURI(*pending.uri);
}

}  // namespace kiln::sys
