#pragma once
// A window system without a display, for tests: deterministic font metrics, a virtual clock that
// fires the timers, scripted answers for the modal boxes, and input as a person gives it.
//
// Metrics: every font is taken as a fixed-pitch 9-point font of 8 x 12 pixels at 96 dots per inch,
// so every character is kHeadlessCharWidth twips wide and every line kHeadlessLineHeight twips
// high. New forms get a frame of kHeadlessFrame. Windows show on the screens of SetWorkAreas.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/key_codes.h"
#include "platform/forms/window_system.h"

namespace forms {

inline constexpr Twips kHeadlessCharWidth = 120;
inline constexpr Twips kHeadlessLineHeight = 180;
inline constexpr FrameMeasures kHeadlessFrame{60, 360, 60, 60, 300};

// One screen of 1280 x 1024 pixels at 15 twips a pixel, unless a test gives others.
inline constexpr Twips kHeadlessPixel = 15;
inline constexpr ScreenArea kHeadlessScreen{0, 0, 1280 * kHeadlessPixel, 1024 * kHeadlessPixel};

class HeadlessDriver : public TextMetrics,
                       public Dialogs,
                       public Clipboard,
                       public Pictures,
                       public Screens,
                       private ModelObserver {
 public:
  HeadlessDriver();
  ~HeadlessDriver() override;
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  WindowSystem& System() { return system_; }

  // --- TextMetrics ----------------------------------------------------------------------------
  Twips TextWidth(const Font& font, std::string_view text) override;
  Twips TextHeight(const Font& font, std::string_view text) override;

  // --- Dialogs: answers are taken in order; an unexpected box is recorded and answered No (or
  // OK), an unexpected input or save-file box cancelled. ---------------------------------------
  struct Shown {
    bool isInput = false;
    std::string text;  // message or prompt
    std::string title;
    MessageButtons buttons = MessageButtons::Ok;
    DefaultButton defaultButton = DefaultButton::First;
    std::string defaultText;
    bool isSaveFile = false;  // a save-file box: text is the suggested path
    bool isOpenFile = false;  // an open-file box: text is the suggested path
  };
  void AnswerMessage(MessageResult answer) { messageAnswers_.push_back(answer); }
  void AnswerInput(std::optional<std::string> answer) {
    inputAnswers_.push_back(std::move(answer));
  }
  // The path a save-file box answers; nothing cancels it.
  void AnswerSaveFile(std::optional<std::string> path) { saveAnswers_.push_back(std::move(path)); }
  const std::vector<Shown>& DialogsShown() const { return shown_; }
  int UnexpectedDialogs() const { return unexpected_; }
  MessageResult MessageBox(const std::string& text, const std::string& title,
                           MessageButtons buttons, DefaultButton defaultButton) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  std::optional<std::string> SaveFileName(const SaveFileRequest& request) override;
  // The path an open-file box answers; nothing cancels it. Shown as a save-file box is, with
  // isOpenFile.
  void AnswerOpenFile(std::optional<std::string> path) { openAnswers_.push_back(std::move(path)); }
  std::optional<std::string> OpenFileName(const SaveFileRequest& request) override;
  // The last save-file box's request.
  const SaveFileRequest& LastSaveRequest() const { return lastSaveRequest_; }

  // --- Clipboard --------------------------------------------------------------------------------
  void SetClipboardText(const std::string& text) override { clipboard_ = text; }
  const std::string& ClipboardText() const { return clipboard_; }

  // --- Pictures: nothing is drawn headless; each request is recorded and answered with the
  // control's name as the picture's bytes, so a test sees what would have been drawn.
  std::optional<std::string> Png(const Control& control) override;
  const std::vector<std::string>& PicturesDrawn() const { return pictures_; }

  // --- Screens --------------------------------------------------------------------------------
  std::vector<ScreenArea> WorkAreas() override { return workAreas_; }
  Twips PixelWidth() override { return kHeadlessPixel; }
  // The screens from now on (none: no screen at all).
  void SetWorkAreas(std::vector<ScreenArea> areas) { workAreas_ = std::move(areas); }

  // --- Clock ----------------------------------------------------------------------------------
  std::int64_t Now() const { return now_; }
  // Runs what other threads have posted, then moves the clock on, firing every running timer
  // that falls due, in time order.
  void Advance(std::int64_t ms);

  // --- Work posted from other threads ----------------------------------------------------------
  // Runs what has been posted so far; how many ran.
  int RunPosted() { return system_.Posted()->RunPosted(); }
  // Waits up to `limit` of real time for posted work, then runs it; how many ran.
  int WaitForPosted(std::chrono::milliseconds limit) {
    return system_.Posted()->WaitAndRunPosted(limit);
  }

  // --- Input, to the focused control of the active form ----------------------------------------
  // Each character goes through the control's KeyPress first; what passes takes effect as on a
  // real control (typed into a text box, Space toggles a check box or presses a button, Enter
  // presses a button). Esc is code 27, Enter 13, Backspace 8.
  void Type(std::string_view ansi);
  void Key(int keyAscii);
  void Tab() { system_.TabForward(); }
  void ShiftTab() { system_.TabBackward(); }
  void Esc() { Key(kKeyEscape); }
  void Enter() { Key(kKeyEnter); }
  // Alt+letter: opens the menu bar entry with that accelerator (a command entry runs at once);
  // a second letter picks an item of the open menu. With no menu entry of that letter, a button
  // or check box of the active form whose caption has it is pressed, as its access key.
  void Alt(char letter);
  void MenuKey(char letter);
  // Ctrl+letter: a focused text box keeps A, C, V, X and Z (editing) and hears the others as
  // their control codes; otherwise the shortcut of a reachable menu item of the active form runs,
  // and without one the focused control hears the code (Ctrl+C is 3).
  void Ctrl(char letter);
  // A navigation key to the focused table (extend: Shift held).
  void TableKey(forms::TableKey key, bool extend = false);
  // The operator scrolls the table with the wheel or its scroll bar.
  void ScrollTable(Table& table, int topRow);
  void ClickTableRow(Table& table, int row, bool extend = false);
  void ClickTableHeader(Table& table, int column);
  // Pointer input; a click on a focusable control focuses it first. Nothing happens on a control
  // or form that does not accept input.
  void Click(Control& control);
  void DblClick(Control& control);
  void ClickListRow(ListBox& list, int position);
  void DblClickListRow(ListBox& list, int position);
  void ClickMenu(MenuItem& item);
  void Close(Form& form) { form.RequestClose(); }
  // The operator drags the window's frame: a new outer size.
  void Resize(Form& form, Twips width, Twips height);

 private:
  void TimerChanged(Timer& timer) override;
  bool Reachable(const MenuItem& item) const;
  bool PressAccessKey(Form& form, char key);

  WindowSystem system_;
  std::deque<MessageResult> messageAnswers_;
  std::deque<std::optional<std::string>> inputAnswers_;
  std::deque<std::optional<std::string>> saveAnswers_;
  std::deque<std::optional<std::string>> openAnswers_;
  SaveFileRequest lastSaveRequest_;
  std::string clipboard_;
  std::vector<std::string> pictures_;
  std::vector<Shown> shown_;
  int unexpected_ = 0;
  std::vector<ScreenArea> workAreas_{kHeadlessScreen};
  std::int64_t now_ = 0;
  std::map<Timer*, std::int64_t> due_;
  MenuItem* openMenu_ = nullptr;
};

}  // namespace forms
