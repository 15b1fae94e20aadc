#pragma once
// The window system of the forms model: its forms, the keyboard focus, the services (text
// measurement, modal boxes) and the observers that mirror it (a view, the headless driver).

#include <memory>
#include <string>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/posted_events.h"
#include "platform/forms/services.h"
#include "platform/forms/work_area_fit.h"

namespace forms {

class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void FormCreated(Form&) {}
  virtual void FormChanged(Form&, Property) {}
  virtual void ControlCreated(Control&) {}
  virtual void ControlChanged(Control&, Property) {}
  virtual void MenuCreated(MenuItem&) {}
  virtual void MenuChanged(MenuItem&) {}
  virtual void TimerChanged(Timer&) {}
  // The keyboard focus moved to `control` (null: no control of the application has it).
  virtual void FocusChanged(Control*) {}
  // The form became the active window (shown, or chosen by the operator).
  virtual void FormActivated(Form&) {}
  // The form is being destroyed (WindowSystem::DestroyForm): drop whatever is kept of it, its
  // controls, menu items and timers. The object is still whole while this runs.
  virtual void FormDestroyed(Form&) {}
};

class WindowSystem {
 public:
  WindowSystem(TextMetrics& metrics, Dialogs& dialogs);
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;
  ~WindowSystem();

  Form& CreateForm(const std::string& name);
  const std::vector<std::unique_ptr<Form>>& Forms() const { return forms_; }
  // Destroys a form that will not be shown again (a window made per opened file): it is hidden,
  // leaves Forms(), its timers stop and the observers drop its window and widgets. Safe from the
  // form's own events (its close box, a menu item of its own, a timer of its own): the object and
  // its controls are freed only once the event under way has returned, from the posted queue.
  // Nothing more of it is mirrored meanwhile, and work posted for it is dropped.
  void DestroyForm(Form& form);
  // Posts work that runs only when the form has not been destroyed by then (on the
  // user-interface thread; other threads post to Posted()).
  void PostFor(const Form& form, std::function<void()> work);

  TextMetrics& Metrics() const { return *metrics_; }
  // The screens a window is kept on when it shows (see Form::Show); none: every place stands.
  void SetScreens(Screens* screens) { screens_ = screens; }
  // The frame measures new forms start with.
  const FrameMeasures& DefaultFrame() const { return defaultFrame_; }
  void SetDefaultFrame(const FrameMeasures& frame) { defaultFrame_ = frame; }

  MessageResult MessageBox(const std::string& text, const std::string& title,
                           MessageButtons buttons, DefaultButton defaultButton);
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText);
  std::optional<std::string> SaveFileName(const SaveFileRequest& request);
  std::optional<std::string> OpenFileName(const SaveFileRequest& request);

  // The clipboard the texts go to; without one they go nowhere.
  void SetClipboard(Clipboard* clipboard) { clipboard_ = clipboard; }
  void SetClipboardText(const std::string& text);
  // Where pictures of controls come from; without one there are none.
  void SetPictures(Pictures* pictures) { pictures_ = pictures; }
  // The control drawn as a PNG image's bytes (Pictures::Png).
  std::optional<std::string> Picture(const Control& control);

  // --- Focus ----------------------------------------------------------------------------------
  Control* FocusedControl() const { return focused_; }
  Form* ActiveForm() const { return activeForm_; }
  // Raises LostFocus of the old control, then GotFocus of the new one (null: nobody).
  void MoveFocus(Control* control);
  // Makes a shown, enabled form the active one and gives the focus to its last active control,
  // or its first in tab order.
  void Activate(Form& form);
  // The focused control can no longer take the focus (hidden or disabled): it goes on to the next
  // control of its form in tab order, as Tab would have taken it, or to nobody when none is left.
  void FocusPast(Control& leaving);
  // Tab and Shift+Tab on the active form.
  void TabForward();
  void TabBackward();

  void AddObserver(ModelObserver* observer);
  void RemoveObserver(ModelObserver* observer);

  // --- Work posted from other threads ----------------------------------------------------------
  // The queue other threads post to; a poster keeps it by shared ownership. Closed when the
  // window system goes.
  const std::shared_ptr<PostedEvents>& Posted() const { return posted_; }

 private:
  friend class Form;
  template <class F>
  void Tell(F&& f) {
    // By position: an observer told of a change may add or remove observers.
    for (size_t i = 0; i < observers_.size(); ++i) f(*observers_[i]);
  }
  void FormHiddenOrDisabled(Form& form);
  // Moves a form about to show when too little of its title bar would be on a screen, after
  // cutting a size larger than its work area to that area's (see work_area_fit.h).
  void KeepWithinReach(Form& form);
  void FitWithinWorkArea(Form& form, FitPlace place);
  void Tab(int step);

  TextMetrics* metrics_;
  Dialogs* dialogs_;
  Screens* screens_ = nullptr;
  Clipboard* clipboard_ = nullptr;
  Pictures* pictures_ = nullptr;
  FrameMeasures defaultFrame_;
  std::vector<std::unique_ptr<Form>> forms_;
  // Destroyed forms, freed from the posted queue: between events, never inside one.
  std::vector<std::unique_ptr<Form>> destroyed_;
  std::vector<ModelObserver*> observers_;
  Control* focused_ = nullptr;
  Form* activeForm_ = nullptr;
  std::shared_ptr<PostedEvents> posted_ = std::make_shared<PostedEvents>();
};

}  // namespace forms
