// Where each note applies: matching quotes against passages and building the
// location label that heads the note's section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "annotate/passages.h"
#include "annotate/request.h"

namespace tavok {

// Whitespace runs become single spaces, the ends are dropped, and the result
// is lowercased.
std::string normalize_passage(std::string_view text);

// Whether the quote matches the passage: the whole normalized quote occurs in
// the normalized passage, or, for a quote of 24 characters or more, its
// first or last 40 characters (trimmed) do.
bool passage_matches(std::string_view passage, std::string_view quote);

// The label of one note.
std::string locate_note(const Note& note, FileKind kind, const PassageIndex& index);

// The labels of all notes, in note order; the same as locate_note for each,
// but every passage is normalized once and all quotes are looked for in one
// pass over the passages.
std::vector<std::string> locate_notes(const std::vector<Note>& notes, FileKind kind,
                                      const PassageIndex& index);

// What locate_notes works from, so that a label need only be made when it
// is written: for each note, the position of the passage (paragraph, slide
// or cell) that its quote is found in, or kNoPassage (also for a note whose
// location is given).
inline constexpr std::size_t kNoPassage = static_cast<std::size_t>(-1);
std::vector<std::size_t> locate_passages(const std::vector<Note>& notes, FileKind kind,
                                         const PassageIndex& index);

// The label of a note whose quote was found at `passage` (or kNoPassage).
std::string note_label(const Note& note, FileKind kind, const PassageIndex& index,
                       std::size_t passage);

}  // namespace tavok
