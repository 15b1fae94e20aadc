#pragma once
// The one result type of the tree: a value, or a failure with what kind it is, the text the
// operator is shown (or the command prints) and the system's reason (an errno or Winsock value,
// 0 when none). A result must be looked at: a caller that lets a failure go says so with a cast
// to void.
//
// The texts are the callers': where a text is fixed ("Could Not Save PATH.", "UDP Startup
// Error:" ...) it is carried here unchanged.

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace result {

enum class FailureKind {
  kOther,
  kOpen,     // a file that is there could not be read
  kSave,     // a file could not be written, or not replaced whole
  kRefused,  // not even tried: a symbolic link in a folder others may write, a read-only file
  kUsage,    // a value or an option that does not read
  kSocket,   // the network refused (a Winsock code in systemError)
};

struct Failure {
  FailureKind kind = FailureKind::kOther;
  std::string text;
  int systemError = 0;
  bool operator==(const Failure&) const = default;
};

template <class T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT: a value converts implicitly
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT: so does a failure
  static Result Fail(std::string text, int systemError = 0,
                     FailureKind kind = FailureKind::kOther) {
    return Result(Failure{kind, std::move(text), systemError});
  }

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  const T& Value() const { return std::get<0>(state_); }
  T& Value() { return std::get<0>(state_); }
  const T& operator*() const { return Value(); }
  const T* operator->() const { return &Value(); }

  // The failure; only when not Ok.
  const Failure& Error() const { return std::get<1>(state_); }
  // The failure's text; the empty text when Ok.
  const std::string& Text() const { return Ok() ? Empty() : Error().text; }
  int SystemError() const { return Ok() ? 0 : Error().systemError; }

 private:
  static const std::string& Empty() {
    static const std::string kNone;
    return kNone;
  }
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;                                        // success
  Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: a failure converts
  static Result Fail(std::string text, int systemError = 0,
                     FailureKind kind = FailureKind::kOther) {
    return Result(Failure{kind, std::move(text), systemError});
  }

  bool Ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return Ok(); }
  const Failure& Error() const { return *failure_; }
  const std::string& Text() const {
    static const std::string kNone;
    return failure_ ? failure_->text : kNone;
  }
  int SystemError() const { return failure_ ? failure_->systemError : 0; }

  // Alike when both succeeded, or failed alike to the operator: the same kind and text (the
  // system's reason behind a fixed text may differ).
  bool operator==(const Result& other) const {
    if (Ok() || other.Ok()) return Ok() == other.Ok();
    return failure_->kind == other.failure_->kind && failure_->text == other.failure_->text;
  }

 private:
  std::optional<Failure> failure_;
};

// "success", or the failure's text in quotes (for test messages).
inline std::ostream& operator<<(std::ostream& out, const Result<void>& result) {
  if (result.Ok()) return out << "success";
  return out << '"' << result.Text() << '"';
}

}  // namespace result
