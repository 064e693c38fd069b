#include "annotate/request.h"

#include <tuple>

#include "json/json_read.h"

namespace tavok {

template <>
struct JsonRecord<Note> {
  static constexpr std::string_view name = "struct Note";
  static constexpr std::string_view length_text = "struct Note with 4 elements";
  static constexpr auto fields =
      std::tuple{defaulted("page", &Note::page), defaulted("quote", &Note::quote),
                 defaulted("comment", &Note::comment), defaulted("location", &Note::location)};
};

template <>
struct JsonRecord<Input> {
  static constexpr std::string_view name = "struct Input";
  static constexpr std::string_view length_text = "struct Input with 2 elements";
  static constexpr auto fields =
      std::tuple{required("out", &Input::out), defaulted("notes", &Input::notes)};
};

Result<Input> parse_annotate_request(std::string_view text) {
  Input input;
  Result<void> read = from_json_text_viewing(text, input.decoded, input);
  if (!read) return fail("Notes are not valid JSON: " + read.error());
  return input;
}

}  // namespace tavok
