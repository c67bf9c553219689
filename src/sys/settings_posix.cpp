// The settings portal's ReadOne (version 2) and its older Read, which wraps the value in one more variant.
#include "sys/settings_posix.h"

#include "sys/bus_posix.h"

namespace kiln::sys {

namespace {

// Calls method ("ReadOne" or "Read") for group and key; the reply, or null with err set.
Message callRead(sd_bus* bus, const char* method, const char* group, const char* key, sd_bus_error* err) {
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                             "org.freedesktop.portal.Settings", method, err, &raw, "ss", group, key);
  Message reply(raw);
  if (r < 0) reply.reset();
  return reply;
}

bool readSetting(sd_bus* bus, const char* group, const char* key, char type, void* out) {
  sd_bus_error err = SD_BUS_ERROR_NULL;
  Message reply = callRead(bus, "ReadOne", group, key, &err);
  if (!reply && sd_bus_error_has_name(&err, SD_BUS_ERROR_UNKNOWN_METHOD)) {
    sd_bus_error_free(&err);
    reply = callRead(bus, "Read", group, key, &err);
  }
  sd_bus_error_free(&err);
  return reply && readSettingValue(reply.get(), type, out);
}

}  // namespace

bool readSettingValue(sd_bus_message* m, char type, void* out) {
  char at = 0;
  const char* contents = nullptr;
  while (sd_bus_message_peek_type(m, &at, &contents) > 0 && at == SD_BUS_TYPE_VARIANT) {
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents) < 0) return false;
  }
  return at == type && sd_bus_message_read_basic(m, type, out) > 0;
}

std::optional<bool> settingFlag(sd_bus* bus, const char* group, const char* key) {
  int v = 0;
  if (!readSetting(bus, group, key, SD_BUS_TYPE_BOOLEAN, &v)) return std::nullopt;
  return v != 0;
}

std::optional<double> settingNumber(sd_bus* bus, const char* group, const char* key) {
  double v = 0;
  if (!readSetting(bus, group, key, SD_BUS_TYPE_DOUBLE, &v)) return std::nullopt;
  return v;
}

}  // namespace kiln::sys
