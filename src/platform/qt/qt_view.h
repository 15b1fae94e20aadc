#pragma once
// The Qt 6 Widgets view of the forms model: every form a real window, every control a widget,
// the model's timers ticks of the event loop, its boxes Qt dialogs, the work other threads post
// to it calls queued on the event loop. It mirrors each change of the
// model as it happens (only the control that changed) and hands the operator's input to the model's
// handlers.

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "platform/forms/window_system.h"
#include "platform/qt/frame_edges.h"
#include "platform/qt/metrics.h"
#include "platform/qt/qt_dialogs.h"

class QWidget;

namespace qtview {

class FormWindow;
class KeyRouter;
class TickTimer;

class QtView : public forms::TextMetrics,
               public forms::Dialogs,
               public forms::Screens,
               public forms::Clipboard,
               public forms::Pictures,
               forms::ModelObserver {
 public:
  // Needs the QApplication.
  QtView();
  ~QtView() override;
  QtView(const QtView&) = delete;
  QtView& operator=(const QtView&) = delete;

  forms::WindowSystem& System() { return system_; }

  // The widgets behind the model, for tests (made now if the form has not shown yet); null for
  // what the view does not know.
  QWidget* WidgetOf(const forms::Form& form) const;
  QWidget* WidgetOf(const forms::Control& control) const;
  // The menu action of an item, for tests.
  QObject* ActionOf(const forms::MenuItem& item) const;
  const Metrics& GetMetrics() const { return metrics_; }

  forms::Twips TextWidth(const forms::Font& font, std::string_view text) override;
  forms::Twips TextHeight(const forms::Font& font, std::string_view text) override;
  forms::MessageResult MessageBox(const std::string& text, const std::string& title,
                                  forms::MessageButtons buttons,
                                  forms::DefaultButton defaultButton) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::optional<std::string> SaveFileName(const forms::SaveFileRequest& request) override;
  std::optional<std::string> OpenFileName(const forms::SaveFileRequest& request) override;
  void SetClipboardText(const std::string& text) override;
  // The control's widget grabbed as it shows and saved as PNG.
  std::optional<std::string> Png(const forms::Control& control) override;
  // The available geometry of every screen Qt knows now.
  std::vector<forms::ScreenArea> WorkAreas() override;
  forms::Twips PixelWidth() override;

 private:
  void FormCreated(forms::Form& form) override;
  void FormChanged(forms::Form& form, forms::Property property) override;
  void ControlCreated(forms::Control& control) override;
  void ControlChanged(forms::Control& control, forms::Property property) override;
  void MenuCreated(forms::MenuItem& item) override;
  void MenuChanged(forms::MenuItem& item) override;
  void TimerChanged(forms::Timer& timer) override;
  void FocusChanged(forms::Control* control) override;
  void FormActivated(forms::Form& form) override;
  void FormDestroyed(forms::Form& form) override;
  // The form's window; null while it has none. A form gets its window when it first shows, or
  // when its handle or a widget of it is asked for: the windows that wait for a command (the
  // editor, the picker, the log, the link test...) cost no window, menu bar or menus at start-up.
  FormWindow* WindowOf(const forms::Form& form) const;
  // The form's window, made now if it had none, with what the form took on before.
  FormWindow& MadeWindow(const forms::Form& form) const;
  // Makes the widgets of the window's controls, once.
  void Realize(FormWindow& window) const;
  void MakeWidget(forms::Control& control, FormWindow& window);
  // The control's widget if its form has shown; null otherwise.
  QWidget* ExistingWidget(const forms::Control& control) const;
  // A box opens over the model's active form: Qt's own active window may be none at that moment
  // (just after another box closed) or a window the model does not know.
  QWidget* DialogOwner() const;
  // Queues a run of the work other threads posted to the model; any thread.
  void WakeForPosted();
  void RunPosted();
  // Widgets whose controls joined or left the form's foot band go to their new parent.
  void MoveToBand(FormWindow& window);
  // The accessible names of the form's controls that `namer` gives (its own and those of the
  // boxes it labels); of every control of the form when null.
  void ShowAccessibleNames(const forms::Form& form, const forms::Control* namer);

  Metrics metrics_;
  FrameEdges expectedFrame_;  // around every new window until its own is measured
  QtDialogs dialogs_;
  // Ticks that fall due while a modal box is open are skipped: no tick runs inside another handler.
  int modalDepth_ = 0;
  // Counts the model's changes mirrored so far: a tick that moved it changed what the view shows.
  unsigned mirrored_ = 0;
  bool postedWhileModal_ = false;   // posted work waits for the last modal box to close
  std::unique_ptr<QObject> owner_;  // parent of the timers and the key router
  KeyRouter* router_;
  // Every form the model made; its window once made.
  std::map<const forms::Form*, std::unique_ptr<FormWindow>> windows_;
  std::map<const forms::Control*, QPointer<QWidget>> widgets_;
  std::map<const forms::Timer*, TickTimer*> timers_;
  forms::WindowSystem system_;
};

}  // namespace qtview
