// Random Markdown documents built from the constructs that the block and
// inline rules meet: nested containers, lazy and indented lines, blank
// lines, fences, HTML blocks, tables, task items, definitions, emphasis
// runs, code spans, links, references, entities, odd white space and line
// endings. Every choice comes from a ChoiceSource, so the same seed (or the
// same fuzz input) always gives the same document: choices are made one
// statement at a time, never two in one expression, whose order the
// compilers pick differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace mddiff {

class ChoiceSource {
 public:
  virtual ~ChoiceSource() = default;
  // A number in [0, n), n > 0.
  virtual unsigned pick(unsigned n) = 0;
  // False once the source has nothing more to give (fuzz input used up).
  virtual bool more() const { return true; }
};

class SeededChoices : public ChoiceSource {
 public:
  explicit SeededChoices(std::uint64_t seed) : rng_(seed) {}
  unsigned pick(unsigned n) override { return static_cast<unsigned>(rng_() % n); }

 private:
  std::mt19937_64 rng_;
};

// Choices read from bytes; zeros once they run out.
class ByteChoices : public ChoiceSource {
 public:
  ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  unsigned pick(unsigned n) override {
    if (pos_ >= size_) return 0;
    unsigned v = data_[pos_++];
    if (n > 256 && pos_ < size_) v = v * 256 + data_[pos_++];
    return v % n;
  }
  bool more() const override { return pos_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A document of at most about `max_blocks` top-level blocks.
std::string generate_document(ChoiceSource& c, unsigned max_blocks);

}  // namespace mddiff
