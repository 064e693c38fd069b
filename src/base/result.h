// A value or one failure: how failures travel inside a job.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tavok {

// What went wrong, for callers that act on it: an operating-system failure
// is not a reason to try the file as another format, and a limit is not
// damage. The message is the one-line description either way.
enum class FailureKind {
  Format,  // the content is not what it should be (damaged, unsupported)
  Io,      // the operating system failed a call ("I/O error: ...")
  Limit,   // the content is sound but larger than the tool will read
};

struct Failure {
  std::string message;
  FailureKind kind = FailureKind::Format;
};

inline Failure fail(std::string message) {
  return Failure{std::move(message)};
}

inline Failure fail(FailureKind kind, std::string message) {
  return Failure{std::move(message), kind};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  FailureKind error_kind() const { return std::get<1>(v_).kind; }
  Failure failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure f) : ok_(false), failure_(std::move(f)) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return failure_.message; }
  FailureKind error_kind() const { return failure_.kind; }
  Failure failure() const { return failure_; }

 private:
  bool ok_ = true;
  Failure failure_;
};

}  // namespace tavok
