#pragma once
// A top-level window of the forms model and everything on it.
//
// Geometry: Left, Top, Width and Height are the outer window (frame included), in twips, as the
// window system reports them; ScaleWidth and ScaleHeight are the client area below the menu bar
// and inside the frame. While the window is minimised or maximised, Left, Top, Width and Height
// keep the normal place and size it returns to (what a placement remembers), and ScaleWidth and
// ScaleHeight are what it shows: nothing minimised, the whole maximised area. The frame's measures
// come from the window system and are corrected by a view once a real window manager has framed
// the window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/control_array.h"
#include "platform/forms/controls.h"
#include "platform/forms/menu.h"
#include "platform/forms/plot.h"
#include "platform/forms/table.h"
#include "platform/forms/timer.h"
#include "platform/forms/types.h"

namespace forms {

class WindowSystem;

// What surrounds the client area: the window manager's frame on each side (the top edge with the
// title bar) and the menu bar.
struct FrameMeasures {
  Twips left = 60;
  Twips top = 360;
  Twips right = 60;
  Twips bottom = 60;
  Twips menuBar = 300;  // when the form has a visible menu entry
  bool operator==(const FrameMeasures&) const = default;
};

class Form {
 public:
  Form(WindowSystem& system, std::string name);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  WindowSystem& System() const { return *system_; }
  const std::string& Name() const { return name_; }

  // --- Life cycle ---------------------------------------------------------------------------
  // Load runs once, on first use (Load, Show, or any caller that needs the form); Unload with a
  // cancel flag runs when the window is closed.
  std::function<void()> OnLoad;
  std::function<void()> OnResize;
  std::function<void(bool& cancel)> OnUnload;
  bool Loaded() const { return loaded_; }
  void Load();
  // Not modal; loads, shows and activates. A hidden window about to show is first cut to the
  // size of its screen's work area where it is larger (see work_area_fit.h), then moved onto a
  // screen when too little of its title bar would be on one (see reachable_place.h).
  void Show();
  // For a window at the place of its design (none remembered): cut to its work area and moved
  // wholly onto it, as little as may be. The design's places suit a large screen.
  void MoveOntoWorkArea();
  void Hide();
  bool Visible() const { return visible_; }
  // Destroyed by WindowSystem::DestroyForm: hidden, no longer among the system's forms, mirrored
  // by no observer; the object itself lives on until the event under way has returned.
  bool Destroyed() const { return destroyed_; }

  // The operator closes the window (close box, system menu, Alt+F4). A disabled window takes no
  // input, so nothing happens. Otherwise Unload runs; unless it cancels, the form is hidden and
  // unloaded.
  void RequestClose();

  // --- Properties ---------------------------------------------------------------------------
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  const Font& GetFont() const { return font_; }
  void SetFont(const Font& v);
  Color BackColor() const { return backColor_; }
  void SetBackColor(Color v);
  WindowState GetWindowState() const { return windowState_; }
  void SetWindowState(WindowState v);

  Twips Left() const { return left_; }
  Twips Top() const { return top_; }
  Twips Width() const;
  Twips Height() const;
  void SetLeft(Twips v) { Move(v, top_, Width(), Height()); }
  void SetTop(Twips v) { Move(left_, v, Width(), Height()); }
  void SetWidth(Twips v) { Move(left_, top_, v, Height()); }
  void SetHeight(Twips v) { Move(left_, top_, Width(), v); }
  void Move(Twips left, Twips top, Twips width, Twips height);
  // The client area shown; 0 x 0 while minimised.
  Twips ScaleWidth() const;
  Twips ScaleHeight() const;
  // The normal client area (the outer size follows).
  void SetClientSize(Twips width, Twips height);
  // The smallest client area the form's arrangement keeps whole (0: any). Where the window is
  // smaller (cut to a small screen, or made so), the view lets the operator scroll to the rest
  // rather than squeeze it. The client area itself, and with it the controls' places, stay.
  void SetContentMinimum(Twips width, Twips height);
  Twips ContentMinimumWidth() const { return contentWidth_; }
  Twips ContentMinimumHeight() const { return contentHeight_; }
  // A band across the foot of the client area that stays in view while the content above it
  // scrolls: the place of a status line the operator must always see. It is the last `height`
  // twips of the client area as it shows, and holds the controls given, which the form places
  // there (see FootBandTop); the content minimum counts the band in. Where the window is at least
  // its content minimum, band and content together look as one client area. 0: no band.
  void SetFootBand(Twips height, std::vector<const Control*> controls);
  Twips FootBandHeight() const { return footBand_; }
  bool InFootBand(const Control& control) const;
  // Where the form arranges its controls: the client area, or the content minimum where that is
  // larger (the view scrolls over it). The foot band's controls go from FootBandTop down.
  Twips ArrangedWidth() const;
  Twips ArrangedHeight() const;
  Twips FootBandTop() const { return ScaleHeight() - footBand_; }
  // The client area while maximised, as the window shows it; the normal placement stays.
  void SetMaximizedClientSize(Twips width, Twips height);
  const FrameMeasures& Frame() const { return frame_; }
  // A frame measured on screen: the outer place and size stay, the client area takes the rest.
  void SetFrame(const FrameMeasures& frame);
  Twips FrameWidth() const;
  Twips FrameHeight() const;

  // Size of a text in the form's font.
  Twips TextWidth(std::string_view text) const;
  Twips TextHeight(std::string_view text) const;

  // An opaque handle of the real top-level window, set by whatever realises it; 0 without one.
  // A view that makes its real windows only when they first show sets a source instead, which
  // makes the window when the handle is first asked for.
  std::uintptr_t NativeHandle() const {
    if (nativeHandle_ == 0 && nativeHandleSource_) nativeHandle_ = nativeHandleSource_();
    return nativeHandle_;
  }
  void SetNativeHandle(std::uintptr_t h) { nativeHandle_ = h; }
  void SetNativeHandleSource(std::function<std::uintptr_t()> source) {
    nativeHandleSource_ = std::move(source);
  }

  // --- Contents -----------------------------------------------------------------------------
  Label& AddLabel(const std::string& name);
  TextBox& AddTextBox(const std::string& name, bool multiLine = false);
  CheckBox& AddCheckBox(const std::string& name);
  CommandButton& AddButton(const std::string& name);
  ScrollBar& AddScrollBar(const std::string& name);
  ListBox& AddListBox(const std::string& name, bool sorted);
  Table& AddTable(const std::string& name);
  Plot& AddPlot(const std::string& name);
  // Indexed sets: the design element 0 is created here; further elements with Load.
  ControlArray<Label>& AddLabelArray(const std::string& name);
  ControlArray<TextBox>& AddTextBoxArray(const std::string& name, bool multiLine = false);
  ControlArray<CheckBox>& AddCheckBoxArray(const std::string& name);
  ControlArray<CommandButton>& AddButtonArray(const std::string& name);

  MenuItem& AddMenu(const std::string& name, const std::string& caption);  // a bar entry
  MenuItem& AddMenuItem(MenuItem& parent, const std::string& name, const std::string& caption);
  ControlArray<MenuItem>& AddMenuItemArray(MenuItem& parent, const std::string& name,
                                           const std::string& caption);
  Timer& AddTimer(const std::string& name);

  // In creation order, which is the default tab order.
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  const std::vector<MenuItem*>& MenuBar() const { return menuBar_; }
  // Every menu item and bar entry, in creation order.
  const std::vector<std::unique_ptr<MenuItem>>& AllMenuItems() const { return menuItems_; }
  const std::vector<std::unique_ptr<Timer>>& Timers() const { return timers_; }
  bool HasMenuBar() const;

  // Controls that can take the focus now, in tab order (tab position, then creation order).
  std::vector<Control*> TabOrder() const;
  // The control that has, or last had, the focus on this form.
  Control* ActiveControl() const { return activeControl_; }
  // The form is built anew: its next activation starts at its first control in tab order, not
  // at the control that last had the focus on what it showed before.
  void ForgetActiveControl();

 private:
  friend class Control;
  friend class MenuItem;
  friend class Timer;
  friend class WindowSystem;

  template <class T, class... Args>
  T& Adopt(Args&&... args);
  template <class T>
  T& CloneElement(const T& first, int index);
  template <class T>
  ControlArray<T>& AdoptArray(T& first);
  void ControlChanged(Control& control, Property property);
  void MenuChanged(MenuItem& item);
  void TimerChanged(Timer& timer);
  void FormChanged(Property property);
  // Tells the observers of a change to this form, unless it has been destroyed.
  template <class F>
  void Tell(F&& f);
  bool SetClientSizeRaising(Twips width, Twips height);  // true when the size changed

  WindowSystem* system_;
  std::string name_;
  bool loaded_ = false;
  bool loading_ = false;
  bool visible_ = false;
  bool enabled_ = true;
  bool destroyed_ = false;
  // Expires when the form is destroyed: work posted for it (WindowSystem::PostFor) is dropped.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::string caption_;
  Font font_;
  Color backColor_ = Color::System(kSystemColorButtonFace);
  WindowState windowState_ = WindowState::Normal;
  Twips left_ = 0, top_ = 0, clientWidth_ = 0, clientHeight_ = 0;
  Twips maximizedWidth_ = 0, maximizedHeight_ = 0;  // 0: not known, the normal area counts
  Twips contentWidth_ = 0, contentHeight_ = 0;
  Twips footBand_ = 0;
  std::vector<const Control*> footBandControls_;
  FrameMeasures frame_;
  mutable std::uintptr_t nativeHandle_ = 0;
  std::function<std::uintptr_t()> nativeHandleSource_;
  int nextTabIndex_ = 0;
  Control* activeControl_ = nullptr;

  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<MenuItem>> menuItems_;
  std::vector<MenuItem*> menuBar_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<std::shared_ptr<void>> arrays_;
};

}  // namespace forms
