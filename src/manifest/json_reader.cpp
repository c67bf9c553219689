#include "manifest/json_reader.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "manifest/text_case.h"

namespace kiln::manifest {
namespace {

using json = nlohmann::json;

// Deeper nesting is refused, so that freeing or reading a hostile text cannot exhaust the stack.
constexpr size_t maxDepth = 10000;

// Builds a JsonValue tree from the parser's events.
class Builder : public nlohmann::json_sax<json> {
 public:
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
    return put(std::move(v));
  }
  bool binary(binary_t&) override { return put(JsonValue{}); }  // JSON text has no binary values
  bool start_object(std::size_t) override { return open(JsonValue::Kind::object); }
  bool key(string_t& val) override {
    key_ = std::move(val);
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
};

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
  Builder b;
  try {
    if (!json::sax_parse(bytes.begin(), bytes.end(), &b)) {
      return Error::msg(b.error.empty() ? "invalid JSON text" : b.error);
    }
  } catch (const std::exception& e) {
    return Error::msg(e.what());
  }
  return std::move(b.root);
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
