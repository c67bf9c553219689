#include "manifest/json_reader.h"

#include <utf8proc.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "manifest/text_case.h"

namespace kiln::manifest {
namespace {

using json = nlohmann::json;

// Deeper nesting is refused, so that freeing or reading a hostile text cannot exhaust the stack.
constexpr size_t maxDepth = 10000;

// parseJsonBytes's stand-in for a byte that the JSON parser would refuse: NUL and the byte's two hex
// digits, inside the string, where a NUL of the text itself becomes two NULs; NUL never reaches the
// parser raw, so the stand-ins read back unambiguously.
const char hexDigits[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits of a \u escape at s[at], or -1.
long escapeAt(std::string_view s, size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
  long v = 0;
  for (size_t k = at + 2; k < at + 6; k++) {
    int d = hexValue(s[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The text with every stray byte inside a string, raw or as a lone "\udcXX", and every "\u0000",
// turned into the stand-ins above.
std::string standIns(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto standIn = [&out](unsigned char b) {
    out += "\\u0000";
    out += hexDigits[b >> 4];
    out += hexDigits[b & 15];
  };
  bool inString = false;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (!inString || c == '"') {
      inString = inString ? false : c == '"';
      out += c;
      i++;
      continue;
    }
    if (c == '\\') {
      long u = escapeAt(s, i);
      if (u < 0) {  // another escape, or a broken one the parser reports
        out.append(s.substr(i, 2));
        i += 2;
        continue;
      }
      if (u == 0) {
        out += "\\u0000\\u0000";
      } else if (u >= 0xdc80 && u <= 0xdcff) {
        standIn((unsigned char)(u & 0xff));
      } else {
        out.append(s.substr(i, 6));
        // A high surrogate keeps the low one that pairs with it.
        if (u >= 0xd800 && u <= 0xdbff && escapeAt(s, i + 6) >= 0xdc00 && escapeAt(s, i + 6) <= 0xdfff) {
          out.append(s.substr(i + 6, 6));
          i += 6;
        }
      }
      i += 6;
      continue;
    }
    if ((unsigned char)c >= 0x80) {
      utf8proc_int32_t cp;
      utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                            utf8proc_ssize_t(s.size() - i), &cp);
      if (n > 0) {
        out.append(s.substr(i, size_t(n)));
        i += size_t(n);
      } else {
        standIn((unsigned char)c);
        i++;
      }
      continue;
    }
    out += c;
    i++;
  }
  return out;
}

// A parsed string with standIns' stand-ins turned back into their bytes.
void restoreBytes(std::string& s) {
  if (s.find('\0') == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\0' || i + 1 >= s.size()) {
      out += s[i];
    } else if (s[i + 1] == '\0') {
      out += '\0';
      i++;
    } else if (i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  s = std::move(out);
}

// Builds a JsonValue tree from the parser's events; with bytes, strings get their stand-ins undone.
class Builder : public nlohmann::json_sax<json> {
 public:
  explicit Builder(bool bytes = false) : bytes_(bytes) {}
  JsonValue root;
  std::string error;

  bool null() override { return put(JsonValue{}); }
  bool boolean(bool) override { return put(scalar(JsonValue::Kind::boolean)); }
  bool number_integer(number_integer_t n) override { return put(number(double(n))); }
  bool number_unsigned(number_unsigned_t n) override { return put(number(double(n))); }
  bool number_float(number_float_t n, const string_t&) override { return put(number(double(n))); }
  bool string(string_t& val) override {
    JsonValue v = scalar(JsonValue::Kind::string);
    v.text = std::move(val);
    if (bytes_) restoreBytes(v.text);
    return put(std::move(v));
  }
  bool binary(binary_t&) override { return put(JsonValue{}); }  // JSON text has no binary values
  bool start_object(std::size_t) override { return open(JsonValue::Kind::object); }
  bool key(string_t& val) override {
    key_ = std::move(val);
    if (bytes_) restoreBytes(key_);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(JsonValue::Kind::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }

 private:
  static JsonValue scalar(JsonValue::Kind k) {
    JsonValue v;
    v.kind = k;
    return v;
  }
  static JsonValue number(double n) {
    JsonValue v = scalar(JsonValue::Kind::number);
    v.number = n;
    return v;
  }

  // Places v in the open container (or as the root) and gives where it now lives.
  JsonValue* place(JsonValue v) {
    if (open_.empty()) {
      root = std::move(v);
      return &root;
    }
    JsonValue* parent = open_.back();
    if (parent->kind == JsonValue::Kind::array) {
      parent->items.push_back(std::move(v));
      return &parent->items.back();
    }
    parent->members.push_back({std::move(key_), std::move(v)});
    return &parent->members.back().value;
  }
  bool put(JsonValue v) {
    place(std::move(v));
    return true;
  }
  bool open(JsonValue::Kind k) {
    if (open_.size() >= maxDepth) {
      error = "the JSON text nests deeper than 10000 levels";
      return false;
    }
    // Only the innermost open container grows, so pointers to the outer ones stay valid.
    open_.push_back(place(scalar(k)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<JsonValue*> open_;
  std::string key_;
  bool bytes_;
};

Result<JsonValue> parse(std::string_view bytes, bool anyBytes) {
  Builder b(anyBytes);
  try {
    if (!json::sax_parse(bytes.begin(), bytes.end(), &b)) {
      return Error::msg(b.error.empty() ? "invalid JSON text" : b.error);
    }
  } catch (const std::exception& e) {
    return Error::msg(e.what());
  }
  return std::move(b.root);
}

}  // namespace

const char* JsonValue::typeName() const {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "boolean";
    case Kind::number:
      return "number";
    case Kind::string:
      return "string";
    case Kind::array:
      return "array";
    case Kind::object:
      return "object";
  }
  return "null";
}

Result<JsonValue> parseJson(std::string_view bytes) {
  return parse(bytes, false);
}

Result<JsonValue> parseJsonBytes(std::string_view bytes) {
  return parse(standIns(bytes), true);
}

Error typeError(const JsonValue& v, const char* wanted) {
  return Error::msg(std::string("type must be ") + wanted + ", but is " + v.typeName());
}

Error readJson(const JsonValue& v, std::string& out) {
  if (v.isNull()) return {};
  if (v.kind != JsonValue::Kind::string) return typeError(v, "string");
  out = v.text;
  return {};
}

Error readJson(const JsonValue& v, double& out) {
  if (v.isNull()) return {};
  if (v.kind != JsonValue::Kind::number) return typeError(v, "number");
  out = v.number;
  return {};
}

Error readJson(const JsonValue& v, int64_t& out) {
  if (v.isNull()) return {};
  // Whole numbers within ±2^53, where a double holds every one exactly.
  if (v.kind != JsonValue::Kind::number || v.number != std::trunc(v.number) ||
      std::fabs(v.number) > 9007199254740992.0)
    return typeError(v, "whole number");
  out = int64_t(v.number);
  return {};
}

Error readFields(const JsonValue& v, std::initializer_list<JsonField> fields) {
  if (v.isNull()) return {};
  if (v.kind != JsonValue::Kind::object) return typeError(v, "object");
  Error first;
  for (const auto& [key, value] : v.members) {
    std::string folded = foldCase(key);
    for (const JsonField& f : fields) {
      if (folded != f.key) continue;
      Error e = f.read(value);
      if (e && first.ok()) first = Error::wrap(std::string(f.key), std::move(e));
      break;
    }
  }
  return first;
}

}  // namespace kiln::manifest
