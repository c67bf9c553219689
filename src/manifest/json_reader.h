// The one JSON reader behind manifests, catalogs and state files.
//
// parseJson keeps every object's keys in document order, repeats included, so that readFields can let
// the last key of a field win. readJson and readFields read a value over a C++ value:
//   - a listed key matches regardless of letter case (Unicode case folding); other keys are ignored;
//   - each key's value replaces what an earlier key of the same field gave, nested records and maps
//     too: the last key wins whole, nothing is merged;
//   - null, like an absent key, leaves the target as it was (a null inside a list is an empty element);
//   - a value of the wrong type leaves its target as it was and gives an error naming the key, but the
//     other fields of the record are still read; the first such error is returned.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/error.h"

namespace kiln::manifest {

struct JsonMember;

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  std::string text;                 // a string's content
  double number = 0;                // a number's value
  std::vector<JsonValue> items;     // an array's elements
  std::vector<JsonMember> members;  // an object's keys in document order

  bool isNull() const { return kind == Kind::null; }
  // "null", "boolean", "number", "string", "array" or "object".
  const char* typeName() const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Parses UTF-8 JSON text; fails with the JSON parser's own error text.
Result<JsonValue> parseJson(std::string_view bytes);

// parseJson for text whose strings may hold any bytes, as the state file's folder names do: a byte that
// is no part of a UTF-8 character, written as the escape "\udcXX" of a low surrogate standing alone (XX
// from 80 to ff, as Python's "surrogateescape" gives) or raw in a string, reads back as that byte. Other
// text reads as parseJson reads it.
Result<JsonValue> parseJsonBytes(std::string_view bytes);

// "type must be <wanted>, but is <v's type>".
Error typeError(const JsonValue& v, const char* wanted);

Error readJson(const JsonValue& v, std::string& out);
Error readJson(const JsonValue& v, double& out);
// A whole number; a fraction or one beyond ±2^53 is a type error ("type must be whole number, ...").
Error readJson(const JsonValue& v, int64_t& out);

template <class T>
Error readJson(const JsonValue& v, std::vector<T>& out) {
  if (v.isNull()) return {};
  if (v.kind != JsonValue::Kind::array) return typeError(v, "array");
  std::vector<T> fresh;
  fresh.reserve(v.items.size());
  for (const JsonValue& item : v.items) {
    T elem{};
    KILN_TRY(readJson(item, elem));
    fresh.push_back(std::move(elem));
  }
  out = std::move(fresh);
  return {};
}

// A key repeated inside the object gets its last value.
template <class T>
Error readJson(const JsonValue& v, std::map<std::string, T>& out) {
  if (v.isNull()) return {};
  if (v.kind != JsonValue::Kind::object) return typeError(v, "object");
  std::map<std::string, T> fresh;
  for (const auto& [key, value] : v.members) {
    T elem{};
    KILN_TRY(readJson(value, elem));
    fresh[key] = std::move(elem);
  }
  out = std::move(fresh);
  return {};
}

template <class T>
Error readJson(const JsonValue& v, std::optional<T>& out) {
  if (v.isNull()) return {};
  T fresh{};
  KILN_TRY(readJson(v, fresh));
  out = std::move(fresh);
  return {};
}

// One listed key of a record and how its value is read.
struct JsonField {
  std::string_view key;  // lower case
  std::function<Error(const JsonValue&)> read;
};

// The field's value is read into a fresh T, so that a later key of the field replaces an earlier one.
template <class T>
JsonField field(std::string_view key, T& target) {
  return {key, [&target](const JsonValue& v) -> Error {
            if (v.isNull()) return {};
            T fresh{};
            KILN_TRY(readJson(v, fresh));
            target = std::move(fresh);
            return {};
          }};
}

// Reads an object's members over the fields, in document order.
Error readFields(const JsonValue& v, std::initializer_list<JsonField> fields);

}  // namespace kiln::manifest
