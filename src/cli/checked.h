#pragma once
// A value read from the command line, or the one-line reason it could not be.

#include <optional>
#include <string>
#include <utility>

namespace cli {

template <class T>
class [[nodiscard]] Checked {
 public:
  Checked(T value) : value_(std::move(value)) {}  // NOLINT: a value converts implicitly
  static Checked Fail(std::string reason) { return Checked(std::move(reason), 0); }

  bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  const T& Value() const { return *value_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }
  // Empty when Ok.
  const std::string& Reason() const { return reason_; }

 private:
  Checked(std::string reason, int) : reason_(std::move(reason)) {}

  std::optional<T> value_;
  std::string reason_;
};

}  // namespace cli
