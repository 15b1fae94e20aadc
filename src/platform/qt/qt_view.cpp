#include "platform/qt/qt_view.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/qt/accessible_names.h"
#include "platform/qt/control_widgets.h"
#include "platform/qt/form_window.h"
#include "platform/qt/frame_probe.h"
#include "platform/qt/key_routing.h"
#include "platform/qt/menu_bar_style.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/tick_timer.h"
#include "platform/qt/window_frame.h"

namespace qtview {

namespace {

// How long a window manager may take to say what frame it will draw. A manager answers at once;
// the wait is long enough for one on a loaded machine, and only one that never answers costs it.
constexpr int kFrameProbeMs = 1000;

// The frame a window manager will draw around the program's windows, where it can be learnt
// before a window shows; none when it cannot.
std::optional<FrameEdges> ExpectedFrame() {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    return ProbeX11Frame(kFrameProbeMs, QtX11Display());
  }
  // Platforms that draw no frame of a manager's know their margins as soon as a window exists.
  QWidget window;
  window.winId();
  if (const QWindow* handle = window.windowHandle()) return EdgesOf(handle->frameMargins());
  return std::nullopt;
}

// The frame new forms start with: the expected one where it is known (else the model's usual
// guess), and the real menu bar's height.
forms::FrameMeasures InitialFrame(const std::optional<FrameEdges>& expected,
                                  const Metrics& metrics) {
  forms::FrameMeasures frame;
  QMenuBar probe;
  ScaleMenuBarWithScreen(probe);
  probe.addMenu(QStringLiteral("&File"));
  frame.menuBar = metrics.ToTwipsY(probe.sizeHint().height());
  return expected ? FrameTwips(*expected, frame, metrics) : frame;
}

}  // namespace

QtView::QtView()
    : dialogs_(
          [this](bool open) {
            modalDepth_ += open ? 1 : -1;
            if (modalDepth_ == 0 && postedWhileModal_) {
              postedWhileModal_ = false;
              WakeForPosted();
            }
          },
          [this] { return DialogOwner(); }),
      owner_(std::make_unique<QObject>()),
      router_(new KeyRouter(owner_.get())),
      system_(*this, *this) {
  // The menus belong in their window: the model counts the menu bar in the window's frame and
  // the operator's keys open it there. A desktop's global menu would take them out of it (and
  // asking the session bus for one, before the first window shows, can hold up the start).
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  const std::optional<FrameEdges> expected = ExpectedFrame();
  const forms::FrameMeasures frame = InitialFrame(expected, metrics_);
  expectedFrame_ = expected.value_or(FramePixels(frame, metrics_));
  system_.SetDefaultFrame(frame);
  system_.SetScreens(this);
  system_.SetClipboard(this);
  system_.SetPictures(this);
  system_.AddObserver(this);
  // Called on the posting thread; the queued call runs on this one, from its event loop.
  system_.Posted()->SetWake([this] { WakeForPosted(); });
}

void QtView::WakeForPosted() {
  QMetaObject::invokeMethod(
      owner_.get(), [this] { RunPosted(); }, Qt::QueuedConnection);
}

void QtView::RunPosted() {
  // A modal box runs an event loop of its own inside a handler; posted work waits for it to close.
  if (modalDepth_ > 0) {
    postedWhileModal_ = true;
    return;
  }
  system_.Posted()->RunPosted();
}

QtView::~QtView() {
  // No wake is under way once this returns, and none comes later.
  system_.Posted()->SetWake(nullptr);
  system_.RemoveObserver(this);
  // Widgets go before the model they point into; the router must not route their last events.
  for (auto& [control, widget] : widgets_) {
    if (widget) widget->removeEventFilter(router_);
  }
  for (auto& [form, window] : windows_) const_cast<forms::Form*>(form)->SetNativeHandleSource({});
  windows_.clear();
  owner_.reset();
}

std::vector<forms::ScreenArea> QtView::WorkAreas() {
  std::vector<forms::ScreenArea> areas;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->availableGeometry();
    areas.push_back({metrics_.ToTwipsX(area.x()), metrics_.ToTwipsY(area.y()),
                     metrics_.ToTwipsX(area.width()), metrics_.ToTwipsY(area.height())});
  }
  return areas;
}

forms::Twips QtView::PixelWidth() { return metrics_.ToTwipsX(1); }

FormWindow* QtView::WindowOf(const forms::Form& form) const {
  auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second.get();
}

FormWindow& QtView::MadeWindow(const forms::Form& form) const {
  auto& self = const_cast<QtView&>(*this);
  auto& window = self.windows_[&form];
  if (window == nullptr) {
    auto& model = const_cast<forms::Form&>(form);
    // The window takes the form's caption, font, colour, state of input and place as it is made;
    // its menus and a minimised or maximised state come after.
    window = std::make_unique<FormWindow>(model, metrics_, expectedFrame_);
    if (!model.MenuBar().empty()) window->RebuildMenus();
    if (model.GetWindowState() != forms::WindowState::Normal) {
      window->ApplyFormProperty(forms::Property::WindowState);
    }
  }
  return *window;
}

QWidget* QtView::WidgetOf(const forms::Form& form) const {
  return windows_.count(&form) != 0 ? &MadeWindow(form) : nullptr;
}

QWidget* QtView::DialogOwner() const {
  if (const forms::Form* active = system_.ActiveForm()) {
    if (QWidget* window = WindowOf(*active); window != nullptr && window->isVisible()) {
      return window;
    }
  }
  return QApplication::activeWindow();
}

QWidget* QtView::WidgetOf(const forms::Control& control) const {
  // Asked for by a test, the widget exists whether or not its form has shown yet.
  if (windows_.count(&control.Owner()) != 0) Realize(MadeWindow(control.Owner()));
  return ExistingWidget(control);
}

QWidget* QtView::ExistingWidget(const forms::Control& control) const {
  auto it = widgets_.find(&control);
  return it == widgets_.end() ? nullptr : it->second.data();
}

QObject* QtView::ActionOf(const forms::MenuItem& item) const {
  if (windows_.count(&item.Owner()) == 0) return nullptr;
  return MadeWindow(item.Owner()).ActionOf(item);
}

// --- Services ------------------------------------------------------------------------------------

forms::Twips QtView::TextWidth(const forms::Font& font, std::string_view text) {
  return metrics_.TextWidth(font, text);
}

forms::Twips QtView::TextHeight(const forms::Font& font, std::string_view text) {
  return metrics_.TextHeight(font, text);
}

forms::MessageResult QtView::MessageBox(const std::string& text, const std::string& title,
                                        forms::MessageButtons buttons,
                                        forms::DefaultButton defaultButton) {
  return dialogs_.MessageBox(text, title, buttons, defaultButton);
}

std::optional<std::string> QtView::InputBox(const std::string& prompt, const std::string& title,
                                            const std::string& defaultText) {
  return dialogs_.InputBox(prompt, title, defaultText);
}

std::optional<std::string> QtView::SaveFileName(const forms::SaveFileRequest& request) {
  return dialogs_.SaveFileName(request);
}

std::optional<std::string> QtView::OpenFileName(const forms::SaveFileRequest& request) {
  return dialogs_.OpenFileName(request);
}

std::optional<std::string> QtView::Png(const forms::Control& control) {
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !widget->grab().save(&buffer, "PNG")) {
    return std::nullopt;
  }
  return bytes.toStdString();
}

void QtView::SetClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(ToQt(text));
}

// --- Mirroring the model
// ---------------------------------------------------------------------------

void QtView::FormCreated(forms::Form& form) {
  ++mirrored_;
  windows_[&form] = nullptr;  // made when first needed (WindowOf)
  form.SetNativeHandleSource([this, model = &form] {
    return static_cast<std::uintptr_t>(MadeWindow(*model).RealWindow());
  });
}

// A form's controls get their widgets when it first shows (or a test asks for one): the windows
// that wait for a command (the editor, the picker, the log, the link test) cost nothing at
// start-up. The widgets are made in the controls' order, as they would have been one by one, and
// each shows its control as it is now.
void QtView::Realize(FormWindow& window) const {
  if (window.Realized()) return;
  window.SetRealized();
  auto& self = const_cast<QtView&>(*this);
  for (const auto& control : window.Model().Controls()) self.MakeWidget(*control, window);
  if (forms::Control* focused = system_.FocusedControl();
      focused != nullptr && &focused->Owner() == &window.Model()) {
    self.FocusChanged(focused);
  }
}

void QtView::MakeWidget(forms::Control& control, FormWindow& window) {
  QWidget* widget = CreateControlWidget(control, window.ParentFor(control), metrics_);
  router_->Attach(control, *widget);
  widgets_[&control] = widget;
  ShowAccessibleName(control, *widget);
}

void QtView::FormChanged(forms::Form& form, forms::Property property) {
  ++mirrored_;
  FormWindow* window = WindowOf(form);
  if (property == forms::Property::Visible && form.Visible() && windows_.count(&form) != 0) {
    window = &MadeWindow(form);
    Realize(*window);
  }
  // A window not made yet takes the form as it is once it is.
  if (window != nullptr) window->ApplyFormProperty(property);
  if (window != nullptr && property == forms::Property::Scrolling) MoveToBand(*window);
  if (property == forms::Property::Caption) ShowAccessibleNames(form, nullptr);
}

// Moved after its widget was made, a control shows at its new parent as the model has it.
void QtView::MoveToBand(FormWindow& window) {
  for (const auto& control : window.Model().Controls()) {
    QWidget* widget = ExistingWidget(*control);
    QWidget* parent = window.ParentFor(*control);
    if (widget == nullptr || widget->parentWidget() == parent) continue;
    widget->setParent(parent);
    for (auto p : {forms::Property::Geometry, forms::Property::Visible}) {
      ApplyControlProperty(*control, *widget, p, metrics_);
    }
  }
}

void QtView::ShowAccessibleNames(const forms::Form& form, const forms::Control* namer) {
  for (const auto& control : form.Controls()) {
    if (namer != nullptr && control.get() != namer && control->LabelledBy() != namer) continue;
    if (QWidget* widget = ExistingWidget(*control)) ShowAccessibleName(*control, *widget);
  }
}

void QtView::ControlCreated(forms::Control& control) {
  ++mirrored_;
  FormWindow* window = WindowOf(control.Owner());
  if (window == nullptr || !window->Realized()) return;
  MakeWidget(control, *window);
}

void QtView::ControlChanged(forms::Control& control, forms::Property property) {
  ++mirrored_;
  if (QWidget* widget = ExistingWidget(control))
    ApplyControlProperty(control, *widget, property, metrics_);
  // A caption names its own control and the boxes that it labels.
  if (property == forms::Property::Caption || property == forms::Property::AccessibleName ||
      property == forms::Property::LabelledBy) {
    ShowAccessibleNames(control.Owner(), &control);
  }
}

void QtView::MenuCreated(forms::MenuItem& item) {
  ++mirrored_;
  if (FormWindow* window = WindowOf(item.Owner())) window->RebuildMenus();
}

void QtView::MenuChanged(forms::MenuItem& item) {
  ++mirrored_;
  if (FormWindow* window = WindowOf(item.Owner())) window->ApplyMenuItem(item);
}

void QtView::TimerChanged(forms::Timer& timer) {
  ++mirrored_;
  TickTimer*& clock = timers_[&timer];
  if (clock == nullptr) {
    forms::Timer* model = &timer;
    clock = new TickTimer(
        [this, model] {
          if (modalDepth_ != 0) return false;
          const unsigned before = mirrored_;
          model->RaiseTimer();
          return mirrored_ != before;  // the tick changed what the view shows
        },
        owner_.get());
  }
  // A new interval, or switching on, starts the count afresh.
  if (timer.Running()) {
    clock->Start(timer.Interval());
  } else {
    clock->Stop();
  }
}

void QtView::FocusChanged(forms::Control* control) {
  ++mirrored_;
  if (control == nullptr) return;
  QWidget* widget = ExistingWidget(*control);
  if (widget == nullptr) return;
  if (!widget->hasFocus()) widget->setFocus(Qt::OtherFocusReason);
  // Styles draw a control's focus cue only once the keyboard has moved the focus in its window;
  // here the model moves it (a form's first control, code, a click), and the operator must always
  // see where it is.
  QWidget* window = widget->window();
  if (!window->testAttribute(Qt::WA_KeyboardFocusChange)) {
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    widget->update();
  }
}

void QtView::FormActivated(forms::Form& form) {
  ++mirrored_;
  // Shown again while already on screen (the main window after an editor), the window must still
  // take the keyboard: without a window manager nobody else hands it back.
  QWidget* window = WindowOf(form);
  if (window == nullptr || !window->isVisible() || window->isActiveWindow()) return;
  window->raise();
  window->activateWindow();
}

// The form's window, widgets and ticks go. The close may have come from that window's own event
// (its close box, a button, a menu action, a tick): what is on the stack now is only cut off from
// the model here, and deleted by the event loop once that event has returned.
void QtView::FormDestroyed(forms::Form& form) {
  ++mirrored_;
  for (const auto& control : form.Controls()) {
    const auto it = widgets_.find(control.get());
    if (it == widgets_.end()) continue;
    if (QWidget* widget = it->second.data()) {
      widget->removeEventFilter(router_);
      widget->blockSignals(true);
    }
    widgets_.erase(it);
  }
  for (const auto& timer : form.Timers()) {
    const auto it = timers_.find(timer.get());
    if (it == timers_.end()) continue;
    it->second->Stop();
    it->second->deleteLater();
    timers_.erase(it);
  }
  form.SetNativeHandleSource({});
  const auto it = windows_.find(&form);
  if (it == windows_.end()) return;
  std::unique_ptr<FormWindow> window = std::move(it->second);
  windows_.erase(it);
  if (window != nullptr) window.release()->Detach();
}

}  // namespace qtview
