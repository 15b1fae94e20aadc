#include "platform/qt/form_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <algorithm>

#include "platform/forms/window_system.h"
#include "platform/qt/menu_bar_style.h"
#include "platform/qt/palette_colors.h"
#include "platform/qt/program_identity.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/reentry_scope.h"
#include "platform/qt/window_frame.h"

namespace qtview {

namespace {

// Qt reads "[*]" in a window title as the place of a modified mark; doubled it shows as itself.
QString WindowTitle(const std::string& caption) {
  QString title = ToQt(caption);
  title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return title;
}

// How long a request for a place or size may take to show before what the screen shows counts.
constexpr int kSettleMs = 300;

}  // namespace

FormWindow::FormWindow(forms::Form& form, const Metrics& metrics, const FrameEdges& expectedFrame)
    : form_(&form),
      metrics_(metrics),
      body_(new QWidget(this)),
      scroll_(new QScrollArea(body_)),
      client_(new QWidget),
      band_(new QWidget(body_)),
      bandClient_(new QWidget(band_)),
      frame_(expectedFrame) {
  // Without a frame and with no bar in use the scrolling area shows the client exactly where it
  // would lie alone: a window whose controls fit looks as it always has.
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(false);
  scroll_->setWidget(client_);
  scroll_->installEventFilter(this);
  body_->installEventFilter(this);
  setCentralWidget(body_);
  client_->setFocusPolicy(Qt::NoFocus);
  band_->setFocusPolicy(Qt::NoFocus);
  bandClient_->setFocusPolicy(Qt::NoFocus);
  band_->hide();
  if (const QIcon icon = ProgramIcon(); !icon.isNull()) setWindowIcon(icon);
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] { Settled(); });
  for (auto p : {forms::Property::Caption, forms::Property::Font, forms::Property::BackColor,
                 forms::Property::Enabled, forms::Property::Geometry}) {
    ApplyFormProperty(p);
  }
}

WId FormWindow::RealWindow() {
  const WId id = winId();
  // Its exposure tells when the manager has framed it.
  if (!watchingHandle_ && windowHandle() != nullptr) {
    windowHandle()->installEventFilter(this);
    watchingHandle_ = true;
  }
  return id;
}

void FormWindow::ApplyFormProperty(forms::Property property) {
  switch (property) {
    case forms::Property::Caption:
      setWindowTitle(WindowTitle(form_->Caption()));
      break;
    case forms::Property::Enabled:
      // A disabled window takes no input; its close box reaches the model, which ignores it.
      setEnabled(form_->Enabled());
      break;
    case forms::Property::Font:
      client_->setFont(metrics_.FontFor(form_->GetFont()));
      bandClient_->setFont(client_->font());
      break;
    case forms::Property::BackColor: {
      QPalette palette = client_->palette();
      palette.setColor(QPalette::Window, ToQColor(form_->BackColor()));
      for (QWidget* area : {client_, bandClient_}) {
        area->setPalette(palette);
        area->setAutoFillBackground(true);
      }
      break;
    }
    case forms::Property::Scrolling:
      FitContent();
      break;
    case forms::Property::Geometry:
      ApplyGeometry();
      break;
    case forms::Property::Visible:
      ApplyVisible();
      break;
    case forms::Property::WindowState:
      ApplyWindowState();
      break;
    default:
      break;
  }
}

int FormWindow::MenuBarHeight() const {
  if (!form_->HasMenuBar() || menuWidget() == nullptr) return 0;
  return menuWidget()->sizeHint().height();
}

bool FormWindow::ShowsNormally() const {
  return !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// --- Geometry: the model's outer rectangle is the one on screen --------------------------------
//
// Qt places a top-level window by its client rectangle (the window's gravity is static), so the
// client goes where the model's outer rectangle less the frame puts it, whether or not a manager
// has framed the window yet, and the frame then lands exactly on the outer rectangle.

void FormWindow::ApplyGeometry() {
  ReentryScope scope(applying_);
  if (menuWidget() != nullptr) menuWidget()->setVisible(form_->HasMenuBar());
  // Maximised or minimised, the model's measures are the normal ones the window returns to.
  if (!ShowsNormally()) return;
  RequestClient(ClientRectOf(OuterPixels(*form_, metrics_), frame_));
}

void FormWindow::RequestClient(const QRect& client) {
  if (geometry() == client && !requested_) return;
  requested_ = client;
  settle_.start();
  if (geometry() != client) setGeometry(client);
}

void FormWindow::ScreenGeometryChanged() {
  if (form_ == nullptr || applying_ > 0 || !isVisible() || isMinimized()) return;
  const QWindow* handle = windowHandle();
  // Until the window is exposed a manager may not have framed it: its frame reads as none.
  if (handle == nullptr || !handle->isExposed()) return;
  if (!ShowsNormally()) {
    form_->SetMaximizedClientSize(metrics_.ToTwipsX(width()),
                                  metrics_.ToTwipsY(height() - MenuBarHeight()));
    return;
  }
  if (LearnFrame()) return;
  const QRect client = geometry();
  if (requested_) {
    if (client != *requested_) return;  // an earlier request answered, or a partial answer
    requested_.reset();
    settle_.stop();
  }
  AdoptOuter(OuterRectOf(client, frame_));
}

bool FormWindow::LearnFrame() {
  const FrameEdges measured = EdgesOf(windowHandle()->frameMargins());
  forms::FrameMeasures frame = FrameTwips(measured, form_->Frame(), metrics_);
  if (const int bar = MenuBarHeight(); bar > 0) frame.menuBar = metrics_.ToTwipsY(bar);
  if (measured == frame_ && frame == form_->Frame()) return false;
  frame_ = measured;
  form_->SetFrame(frame);  // keeps the outer measures
  ApplyGeometry();
  return true;
}

void FormWindow::AdoptOuter(QRect outer) {
  const QRect current = OuterPixels(*form_, metrics_);
  if (outer == current) return;
  previousOuter_ = current;
  form_->Move(metrics_.ToTwipsX(outer.x()), metrics_.ToTwipsY(outer.y()),
              metrics_.ToTwipsX(outer.width()), metrics_.ToTwipsY(outer.height()));
}

// The window system did not show the last request as asked (a manager may keep a window on
// screen, or grant another size): what it shows now is the window's place and size.
void FormWindow::Settled() {
  requested_.reset();
  ScreenGeometryChanged();
}

void FormWindow::ApplyVisible() {
  if (!form_->Visible()) {
    hide();
    return;
  }
  RealWindow();  // before it shows, so that its first exposure is seen
  // Shown again, a window starts at the top left of its content, as when it was first shown:
  // the editor window shows another record each time.
  if (!isVisible()) {
    scroll_->horizontalScrollBar()->setValue(0);
    scroll_->verticalScrollBar()->setValue(0);
  }
  {
    ReentryScope scope(applying_);
    show();
  }
  raise();
  activateWindow();
}

void FormWindow::ApplyWindowState() {
  Qt::WindowStates state = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (form_->GetWindowState() == forms::WindowState::Minimized) state |= Qt::WindowMinimized;
  if (form_->GetWindowState() == forms::WindowState::Maximized) state |= Qt::WindowMaximized;
  if (state != windowState()) setWindowState(state);
}

void FormWindow::Detach() {
  settle_.stop();
  hide();  // what hiding tells the model, it hears while the form is whole
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
  blockSignals(true);
  form_ = nullptr;
  commands_.clear();
  menus_.clear();
  deleteLater();
}

// --- Window events
// --------------------------------------------------------------------------------

void FormWindow::closeEvent(QCloseEvent* event) {
  // The model decides: Unload may cancel, and an accepted close hides the window through it.
  event->ignore();
  if (form_ != nullptr) form_->RequestClose();
}

bool FormWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && form_ != nullptr && form_->Visible() &&
      form_->Enabled() && form_->System().ActiveForm() != form_) {
    form_->System().Activate(*form_);
  }
  return QMainWindow::event(event);
}

QWidget* FormWindow::ParentFor(const forms::Control& control) const {
  return form_->InFootBand(control) ? bandClient_ : client_;
}

void FormWindow::FitContent() {
  // The band takes the foot of the window's client area; the scrolling area the rest.
  const QSize whole = body_->size();
  const int bandHeight =
      std::clamp(metrics_.ToPixels(0, 0, 0, form_->FootBandHeight()).height(), 0, whole.height());
  const int above = whole.height() - bandHeight;
  scroll_->setGeometry(0, 0, whole.width(), above);
  band_->setGeometry(0, above, whole.width(), bandHeight);
  bandClient_->setGeometry(0, -above, whole.width(), whole.height());
  band_->setVisible(bandHeight > 0);

  const QSize area = scroll_->size();
  const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
  // What the form's arrangement needs to keep its controls whole; a window at least that large
  // shows its client as it always has, with no bar.
  const QRect least =
      metrics_.ToPixels(0, 0, form_->ContentMinimumWidth(), form_->ContentMinimumHeight());
  const QSize needed(least.width(), std::max(least.height() - bandHeight, 0));
  // A bar in one direction takes room from the other, which may then need its own bar too.
  int width = area.width();
  int height = area.height();
  for (int pass = 0; pass < 2; ++pass) {
    if (needed.height() > height) width = area.width() - bar;
    if (needed.width() > width) height = area.height() - bar;
  }
  const QSize size(std::max(width, needed.width()), std::max(height, needed.height()));
  if (client_->size() != size) client_->resize(size);
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (form_ == nullptr) return QMainWindow::eventFilter(watched, event);
  if (watched == body_ && event->type() == QEvent::Resize) FitContent();
  if (watched == windowHandle() && event->type() == QEvent::Expose) ScreenGeometryChanged();
  // Esc in a menu of the bar closes it and leaves the bar, as the desktop's own menus do: Qt
  // would keep the bar armed, and the next arrow key would open a menu again instead of reaching
  // the control that has the focus. The bar leaves on an Esc of its own, once the menu is shut.
  if (event->type() == QEvent::KeyPress && qobject_cast<QMenu*>(watched) != nullptr &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    QCoreApplication::postEvent(menuBar(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  }
  return QMainWindow::eventFilter(watched, event);
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ScreenGeometryChanged();
}

void FormWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  ScreenGeometryChanged();
}

void FormWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (form_ == nullptr || event->type() != QEvent::WindowStateChange) return;
  forms::WindowState state = forms::WindowState::Normal;
  if (isMinimized()) {
    state = forms::WindowState::Minimized;
  } else if (isMaximized() || isFullScreen()) {
    state = forms::WindowState::Maximized;
    // The maximised rectangle came in as a normal one: the normal one is the one before it.
    const QRect shown = OuterRectOf(geometry(), frame_);
    if (previousOuter_ && OuterPixels(*form_, metrics_) == shown) AdoptOuter(*previousOuter_);
    previousOuter_.reset();
    form_->SetMaximizedClientSize(metrics_.ToTwipsX(width()),
                                  metrics_.ToTwipsY(height() - MenuBarHeight()));
  }
  form_->SetWindowState(state);
  if (state == forms::WindowState::Normal) ApplyGeometry();
}

// --- Menus
// -----------------------------------------------------------------------------------------

QAction* FormWindow::CommandAction(forms::MenuItem& item) {
  auto& action = commands_[&item];
  if (action == nullptr) {
    action = new QAction(this);
    forms::MenuItem* model = &item;
    connect(action, &QAction::triggered, this, [this, model] {
      model->RaiseClick();
      // Qt flipped a check item's mark by itself; the model's handler decides what it shows.
      ApplyMenuItem(*model);
    });
  }
  return action;
}

QMenu* FormWindow::MenuOf(forms::MenuItem& entry) {
  auto& menu = menus_[&entry];
  if (menu == nullptr) {
    menu = new QMenu(this);
    menu->installEventFilter(this);
  }
  return menu;
}

QAction* FormWindow::ActionOf(const forms::MenuItem& item) const {
  if (auto it = menus_.find(&item); it != menus_.end() && !item.Items().empty()) {
    return it->second->menuAction();
  }
  auto it = commands_.find(&item);
  return it == commands_.end() ? nullptr : it->second;
}

void FormWindow::RebuildMenus() {
  QMenuBar* bar = menuBar();
  ScaleMenuBarWithScreen(*bar);
  bar->clear();  // the actions belong to this window and survive
  for (forms::MenuItem* entry : form_->MenuBar()) {
    if (entry->Items().empty()) {
      bar->addAction(CommandAction(*entry));
    } else {
      QMenu* menu = MenuOf(*entry);
      menu->clear();
      for (forms::MenuItem* item : entry->Items()) {
        menu->addAction(CommandAction(*item));
        ApplyMenuItem(*item);
      }
      bar->addMenu(menu);
    }
    ApplyMenuItem(*entry);
  }
  ApplyGeometry();
}

void FormWindow::ApplyMenuItem(const forms::MenuItem& item) {
  QAction* action = ActionOf(item);
  if (action == nullptr) return;
  action->setText(ToQt(item.Caption()));
  action->setVisible(item.Visible());
  action->setEnabled(item.Enabled());
  action->setCheckable(item.Checkable());
  action->setChecked(item.Checkable() && item.Checked());
  const QKeySequence shortcut =
      item.Shortcut() != 0
          ? QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_A + item.Shortcut() - 'A'))
          : QKeySequence();
  if (action->shortcut() != shortcut) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
  }
}

}  // namespace qtview
