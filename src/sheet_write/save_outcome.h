// What a writing step (workbook or delimited text) hands back to the save.
#pragma once

#include <string>
#include <utility>

namespace tavok {

struct SaveOutcome {
  enum class Kind {
    Written,       // the temporary file is complete and closed
    EarlyFailure,  // `text` is the job's message as it stands
    SaveFailure,   // `text` describes the error, after "Couldn't save: "
  };
  Kind kind = Kind::Written;
  std::string text;

  static SaveOutcome written() { return SaveOutcome{Kind::Written, {}}; }
  static SaveOutcome early_failure(std::string message) {
    return SaveOutcome{Kind::EarlyFailure, std::move(message)};
  }
  static SaveOutcome save_failure(std::string text) {
    return SaveOutcome{Kind::SaveFailure, std::move(text)};
  }
};

}  // namespace tavok
