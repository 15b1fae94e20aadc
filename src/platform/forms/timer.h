#pragma once
// A form's timer. The model only holds its settings; the headless driver's clock or the view's
// event loop fires it through RaiseTimer.

#include <functional>
#include <string>

namespace forms {

class Form;

class Timer {
 public:
  Timer(Form& owner, std::string name) : owner_(&owner), name_(std::move(name)) {}
  Form& Owner() const { return *owner_; }
  const std::string& Name() const { return name_; }

  int Interval() const { return interval_; }  // milliseconds; 0 never fires
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Running() const { return enabled_ && interval_ > 0; }

  std::function<void()> OnTimer;
  void RaiseTimer() {
    if (Running() && OnTimer) OnTimer();
  }

 private:
  void Changed();
  Form* owner_;
  std::string name_;
  int interval_ = 0;
  bool enabled_ = false;
};

}  // namespace forms
