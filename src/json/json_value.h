// The JSON value tree: six kinds, numbers in three forms, objects kept in
// ascending byte order of their keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavok {

class JsonValue {
 public:
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  using Array = std::vector<JsonValue>;
  // Members in ascending byte order of their keys, each key once.
  using Object = std::vector<std::pair<std::string, JsonValue>>;

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool b) : v_(b) {}
  JsonValue(std::uint64_t u) : v_(u) {}
  JsonValue(std::int64_t i) : v_(i) {}
  JsonValue(int i) : v_(static_cast<std::int64_t>(i)) {}
  JsonValue(double d) : v_(d) {}
  JsonValue(std::string s) : v_(std::move(s)) {}
  JsonValue(std::string_view s) : v_(std::string(s)) {}
  JsonValue(const char* s) : v_(std::string(s)) {}
  JsonValue(Array a) : v_(std::move(a)) {}
  JsonValue(Object o);  // sorts the members; a repeated key keeps the last value

  static JsonValue array() { return JsonValue(Array{}); }
  static JsonValue object() { return JsonValue(Object{}); }

  Kind kind() const;
  bool is_null() const { return v_.index() == 0; }
  bool is_bool() const { return v_.index() == 1; }
  bool is_u64() const { return v_.index() == 2; }
  bool is_i64() const { return v_.index() == 3; }
  bool is_double() const { return v_.index() == 4; }
  bool is_number() const { return is_u64() || is_i64() || is_double(); }
  bool is_string() const { return v_.index() == 5; }
  bool is_array() const { return v_.index() == 6; }
  bool is_object() const { return v_.index() == 7; }

  bool as_bool() const { return std::get<1>(v_); }
  std::uint64_t as_u64() const { return std::get<2>(v_); }
  std::int64_t as_i64() const { return std::get<3>(v_); }
  double as_double() const { return std::get<4>(v_); }
  // Any number form, converted to the nearest double.
  double to_double() const;
  const std::string& as_string() const { return std::get<5>(v_); }
  std::string& as_string() { return std::get<5>(v_); }
  const Array& as_array() const { return std::get<6>(v_); }
  Array& as_array() { return std::get<6>(v_); }
  const Object& as_object() const { return std::get<7>(v_); }
  Object& as_object() { return std::get<7>(v_); }

  // Object access: sets (replacing) or finds a member by key.
  void set(std::string key, JsonValue value);
  const JsonValue* find(std::string_view key) const;

  bool operator==(const JsonValue& other) const = default;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
               Object>
      v_;
};

// The compact text form: no whitespace, keys in byte order, the string
// escapes, integers in decimal and doubles in the shortest round-trip digits.
std::string to_json_text(const JsonValue& value);

// Appends the forms of single values, for writers that build their text
// without a tree.
void append_json_string(std::string& out, std::string_view s);
// The length of the text append_json_string gives, without making it.
std::size_t json_string_size(std::string_view s);
void append_json_double(std::string& out, double d);
// A double in plain decimal notation whatever its size, with its shortest
// round-trip digits and always a decimal point: 1000.0, 0.0000001, -0.0.
void append_plain_double(std::string& out, double d);

}  // namespace tavok
