// Typed reading of JSON text into records, and into plain `JsonValue` trees.
//
// A record type is described once, by specialising `JsonRecord<T>`: its name
// (used as the wanted kind when the text holds something else), its length
// text (used when its array form is too short) and its fields in declaration
// order, each with its key and whether it has a default. The default of a
// defaulted field is whatever a value-initialised `T{}` holds in that member,
// so defaults are written as ordinary member initialisers.
//
// The reader of a field is chosen by the member's type:
//   std::string          a text             ("a string")
//   std::string_view     a text without a copy: a view into the JSON text,
//                        or, for a string with escapes, into the reader's
//                        text store (see from_json_text_viewing)
//   bool                 a flag             ("a boolean")
//   std::uint64_t        unsigned integer   ("u64")
//   JsonValue            any value, null included (nesting limit applies)
//   std::vector<E>       a list of E        ("a sequence"); E may be any of
//                        these, e.g. std::vector<std::vector<JsonValue>>
//   a described record   nested record      (its own name, e.g. "struct Note")
//
// Example: the annotate request, declared next to its records:
//
//   struct Note {
//     std::uint64_t page = 0;
//     std::string quote, comment, location;
//   };
//   struct Input {
//     std::string out;
//     std::vector<Note> notes;
//   };
//
//   template <>
//   struct JsonRecord<Note> {
//     static constexpr std::string_view name = "struct Note";
//     static constexpr std::string_view length_text = "struct Note with 4 elements";
//     static constexpr auto fields =
//         std::tuple{defaulted("page", &Note::page), defaulted("quote", &Note::quote),
//                    defaulted("comment", &Note::comment),
//                    defaulted("location", &Note::location)};
//   };
//   template <>
//   struct JsonRecord<Input> {
//     static constexpr std::string_view name = "struct Input";
//     static constexpr std::string_view length_text = "struct Input with 2 elements";
//     static constexpr auto fields =
//         std::tuple{required("out", &Input::out), defaulted("notes", &Input::notes)};
//   };
//
//   Result<Input> input = from_json_text<Input>(text);
//   // on failure: input.error() is e.g. "missing field `out` at line 1 column 2"
//
// (The specialisations must be in namespace tavok.)
//
// What is accepted: a record is a JSON object whose keys may come in any order
// (unknown keys are skipped with their value, whatever its depth; a key given
// twice is "duplicate field `k`"; a missing key without default is "missing
// field `k`", the first such in declaration order), or a JSON array of the
// field values in declaration order (missing trailing elements take their
// defaults; a missing element without default is "invalid length N, expected
// <length text>"; extra elements are "trailing characters"). Arrays and
// objects read into a record or a JsonValue nest at most 127 levels, counting
// the document's own level; the 128th is "recursion limit exceeded". Every
// error text ends with " at line L column C".
//
// The text must be valid UTF-8 (what `read_stdin_text` hands over); string
// contents are taken byte for byte apart from their escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/json_value.h"

namespace tavok {

// ---------------------------------------------------------------------------
// Record descriptions.

template <class T>
struct JsonRecord;  // specialised once per record type

template <class T, class M>
struct JsonField {
  std::string_view key;
  M T::*member;
  bool has_default;
};

// A field that must be present (object form) or given (array form).
template <class T, class M>
constexpr JsonField<T, M> required(std::string_view key, M T::*member) {
  return {key, member, false};
}

// A field that keeps the value of a value-initialised record when absent.
template <class T, class M>
constexpr JsonField<T, M> defaulted(std::string_view key, M T::*member) {
  return {key, member, true};
}

template <class T>
concept JsonRecordType = requires {
  JsonRecord<T>::name;
  JsonRecord<T>::length_text;
  JsonRecord<T>::fields;
};

// ---------------------------------------------------------------------------
// One value of any kind as read, for readers that store values their own
// way: a scalar without building a tree (a string's contents in `text`, which
// keeps its capacity from one value to the next), an array or an object as a
// tree in `tree`.

struct JsonAny {
  enum class Kind { Null, Boolean, U64, I64, F64, String, Tree };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
  std::string text;
  JsonValue tree;
};

// ---------------------------------------------------------------------------
// The cursor the field readers share. Every operation returns false once an
// error has been recorded; the first error is kept with its position.

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}
  // Strings read as views that hold escapes are decoded into `store`, whose
  // elements stay in place as it grows.
  JsonReader(std::string_view text, std::deque<std::string>& store)
      : text_(text), text_store_(&store) {}

  // Where a record or list opens: '{' (Object) or '[' (Array). Anything else
  // is an "invalid type" error naming `expected`. Counts one nesting level.
  enum class Open { Object, Array };
  bool open_record(std::string_view expected, Open& shape);
  bool open_sequence(std::string_view expected);  // '[' only

  // Array elements: true in `has` while one more element follows. `first`
  // starts true and is maintained by the reader.
  bool next_element(bool& first, bool& has);
  // Object members: the next key into `key` (has = true), or the end.
  bool next_key(bool& first, bool& has, std::string& key);
  bool member_colon();  // the ':' between a key and its value

  // Closing a record's or list's bracket; leave_level() gives back the
  // nesting level that open_record or open_sequence took.
  bool close_array();   // after the fields of an array-form record or a list
  bool close_object();  // after the members of an object-form record
  void leave_level() { ++remaining_depth_; }

  // Field values.
  bool read_string(std::string& out);
  // A view into the text, or into the text store when the string holds
  // escapes (without a store that is an error).
  bool read_string_view(std::string_view& out);
  bool read_bool(bool& out);
  bool read_u64(std::uint64_t& out);
  bool read_value(JsonValue& out);  // any value; nesting limit applies
  bool read_any(JsonAny& out);      // the same, scalars without a tree
  bool skip_value();                // any value to any depth, iteratively

  // Errors that the record layer detects. A duplicate field is placed after
  // the repeated key and the whitespace that follows it; a missing field and
  // a short array form after the record's closing bracket.
  bool fail_duplicate_field(std::string_view key);
  bool fail_missing_field(std::string_view key);
  bool fail_invalid_length(std::size_t found, std::string_view length_text);

  // Only whitespace may follow the document.
  bool finish();

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }  // with its position
  std::string& scratch_key() { return key_; }
  // Length of the last list of values read, to size the next one.
  std::size_t value_list_hint() const { return value_list_hint_; }
  void set_value_list_hint(std::size_t n) { value_list_hint_ = n < 1024 ? n : 1024; }

 private:
  friend struct JsonReaderAccess;
  std::string_view text_;
  std::deque<std::string>* text_store_ = nullptr;
  std::size_t pos_ = 0;
  int remaining_depth_ = 128;
  bool failed_ = false;
  std::string error_;
  std::string key_;
  std::vector<char> skip_stack_;
  std::size_t value_list_hint_ = 0;
};

// ---------------------------------------------------------------------------
// Field readers, chosen by the member type.

inline bool read_json_field(JsonReader& r, std::string& out) {
  return r.read_string(out);
}
inline bool read_json_field(JsonReader& r, std::string_view& out) {
  return r.read_string_view(out);
}
inline bool read_json_field(JsonReader& r, bool& out) {
  return r.read_bool(out);
}
inline bool read_json_field(JsonReader& r, std::uint64_t& out) {
  return r.read_u64(out);
}
inline bool read_json_field(JsonReader& r, JsonValue& out) {
  return r.read_value(out);
}

template <class E>
bool read_json_field(JsonReader& r, std::vector<E>& out);

template <JsonRecordType T>
bool read_json_field(JsonReader& r, T& out);

template <class E>
bool read_json_field(JsonReader& r, std::vector<E>& out) {
  if (!r.open_sequence("a sequence")) return false;
  // Rows of a grid tend to have one length: start each at the last one's.
  if constexpr (std::is_same_v<E, JsonValue>) out.reserve(r.value_list_hint());
  bool first = true;
  for (;;) {
    bool has = false;
    if (!r.next_element(first, has)) return false;
    if (!has) break;
    out.emplace_back();
    if (!read_json_field(r, out.back())) return false;
  }
  if constexpr (std::is_same_v<E, JsonValue>) {
    r.set_value_list_hint(out.size());
    // A short list after a long one gives back what it did not use.
    if (out.capacity() > 2 * out.size() + 8) out.shrink_to_fit();
  }
  r.leave_level();
  return r.close_array();
}

namespace json_detail {

template <class T>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(JsonRecord<T>::fields)>>;

// Index of the field with this key, or the field count when there is none.
template <class T, std::size_t... I>
std::size_t field_index(std::string_view key, std::index_sequence<I...>) {
  constexpr auto& fields = JsonRecord<T>::fields;
  std::size_t index = sizeof...(I);
  (void)((std::get<I>(fields).key == key ? (index = I, true) : false) || ...);
  return index;
}

template <class T, std::size_t... I>
bool read_field_at(JsonReader& r, T& out, std::size_t index, std::index_sequence<I...>) {
  constexpr auto& fields = JsonRecord<T>::fields;
  bool ok = false;
  (void)((index == I ? (ok = read_json_field(r, out.*(std::get<I>(fields).member)), true)
                     : false) ||
         ...);
  return ok;
}

template <class T, std::size_t... I>
bool field_has_default(std::size_t index, std::index_sequence<I...>) {
  constexpr auto& fields = JsonRecord<T>::fields;
  bool result = false;
  (void)((index == I ? (result = std::get<I>(fields).has_default, true) : false) || ...);
  return result;
}

template <class T, std::size_t... I>
std::string_view key_at(std::size_t index, std::index_sequence<I...>) {
  constexpr auto& fields = JsonRecord<T>::fields;
  std::string_view result;
  (void)((index == I ? (result = std::get<I>(fields).key, true) : false) || ...);
  return result;
}

}  // namespace json_detail

template <JsonRecordType T>
bool read_json_field(JsonReader& r, T& out) {
  using D = JsonRecord<T>;
  constexpr std::size_t n = json_detail::field_count<T>;
  using Indices = std::make_index_sequence<n>;
  JsonReader::Open shape{};
  if (!r.open_record(D::name, shape)) return false;
  bool first = true;
  if (shape == JsonReader::Open::Array) {
    // Field values in declaration order; once the array has ended every
    // later field is missing too.
    for (std::size_t i = 0; i < n; ++i) {
      bool has = false;
      if (!r.next_element(first, has)) return false;
      if (has) {
        if (!json_detail::read_field_at(r, out, i, Indices{})) return false;
        continue;
      }
      for (std::size_t j = i; j < n; ++j) {
        if (!json_detail::field_has_default<T>(j, Indices{})) {
          // Reported after the closing bracket.
          r.leave_level();
          if (r.close_array()) r.fail_invalid_length(j, D::length_text);
          return false;
        }
      }
      break;
    }
    r.leave_level();
    return r.close_array();
  }
  bool seen[n] = {};
  for (;;) {
    bool has = false;
    if (!r.next_key(first, has, r.scratch_key())) return false;
    if (!has) break;
    std::size_t i = json_detail::field_index<T>(r.scratch_key(), Indices{});
    if (i == n) {
      if (!r.member_colon() || !r.skip_value()) return false;
      continue;
    }
    // A repeated key fails before its value is read.
    if (seen[i]) return r.fail_duplicate_field(r.scratch_key());
    seen[i] = true;
    if (!r.member_colon() || !json_detail::read_field_at(r, out, i, Indices{})) return false;
  }
  r.leave_level();
  if (!r.close_object()) return false;
  // The first missing field in declaration order, after the closing brace.
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i] && !json_detail::field_has_default<T>(i, Indices{})) {
      return r.fail_missing_field(json_detail::key_at<T>(i, Indices{}));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Entry points.

// Reads a whole JSON text into T (a described record, or any field type
// above). On failure the error is the description with " at line L column C".
template <class T>
Result<T> from_json_text(std::string_view text) {
  JsonReader r(text);
  T value{};
  if (read_json_field(r, value) && r.finish()) return Result<T>(std::move(value));
  return fail(r.error());
}

// The same into `value`, for records with std::string_view fields: these
// view `text`, or `store` for strings with escapes, so both must outlive
// the record.
template <class T>
Result<void> from_json_text_viewing(std::string_view text, std::deque<std::string>& store,
                                    T& value) {
  JsonReader r(text, store);
  if (read_json_field(r, value) && r.finish()) return {};
  return fail(r.error());
}

// A plain value tree; a repeated object key keeps its last value.
Result<JsonValue> parse_json_value(std::string_view text);

}  // namespace tavok
