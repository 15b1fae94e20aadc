#pragma once
// The model's rule for every property: setting the value it already has changes nothing and
// tells nobody.

namespace forms {

// Gives the member the value; true when that changed it, so that the caller tells of the change.
template <class T>
[[nodiscard]] bool SetIfDifferent(T& member, const T& value) {
  if (member == value) return false;
  member = value;
  return true;
}

}  // namespace forms
