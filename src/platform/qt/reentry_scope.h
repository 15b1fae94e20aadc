#pragma once
// Raises a count for as long as a span of the view's own work runs, so that what that work sets
// off (a widget's signals, Qt's events) can tell it apart from the operator's input.

namespace qtview {

class ReentryScope {
 public:
  explicit ReentryScope(int& depth) : depth_(depth) { ++depth_; }
  ~ReentryScope() { --depth_; }
  ReentryScope(const ReentryScope&) = delete;
  ReentryScope& operator=(const ReentryScope&) = delete;

 private:
  int& depth_;
};

}  // namespace qtview
