#include "platform/qt/form_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QResizeEvent>

#include "platform/forms/window_system.h"
#include "platform/qt/palette_colors.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/reentry_scope.h"

namespace qtview {

namespace {

// Qt reads "[*]" in a window title as the place of a modified mark; doubled it shows as itself.
QString WindowTitle(const std::string& caption) {
  QString title = ToQt(caption);
  title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return title;
}

}  // namespace

FormWindow::FormWindow(forms::Form& form, const Metrics& metrics)
    : form_(&form), metrics_(metrics), client_(new QWidget(this)) {
  setCentralWidget(client_);
  client_->setFocusPolicy(Qt::NoFocus);
  for (auto p : {forms::Property::Caption, forms::Property::Font, forms::Property::BackColor,
                 forms::Property::Enabled, forms::Property::Geometry}) {
    ApplyFormProperty(p);
  }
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
      break;
    case forms::Property::BackColor: {
      QPalette palette = client_->palette();
      palette.setColor(QPalette::Window, ToQColor(form_->BackColor()));
      client_->setPalette(palette);
      client_->setAutoFillBackground(true);
      break;
    }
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

void FormWindow::ApplyGeometry() {
  ReentryScope scope(applying_);
  if (menuWidget() != nullptr) menuWidget()->setVisible(form_->HasMenuBar());
  const QSize wanted(metrics_.ToPixelsX(form_->Width() - form_->FrameWidth()),
                     metrics_.ToPixelsY(form_->Height() - form_->FrameHeight()) + MenuBarHeight());
  if (!isMinimized() && size() != wanted) resize(wanted);
  const QPoint place(metrics_.ToPixelsX(form_->Left()), metrics_.ToPixelsY(form_->Top()));
  if (pos() != place) move(place);
}

void FormWindow::ApplyVisible() {
  if (!form_->Visible()) {
    hide();
    return;
  }
  {
    ReentryScope scope(applying_);
    show();
  }
  raise();
  activateWindow();
  MeasureFrame();
}

void FormWindow::ApplyWindowState() {
  Qt::WindowStates state = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (form_->GetWindowState() == forms::WindowState::Minimized) state |= Qt::WindowMinimized;
  if (form_->GetWindowState() == forms::WindowState::Maximized) state |= Qt::WindowMaximized;
  if (state != windowState()) setWindowState(state);
}

// Once a window manager has framed the window, the model learns the real frame, so that its outer
// measures are the window's.
void FormWindow::MeasureFrame() {
  if (!isVisible() || isMinimized()) return;
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  forms::FrameMeasures frame = form_->Frame();
  const int border = inner.left() - outer.left();
  frame.border = metrics_.ToTwipsX(border);
  frame.caption = metrics_.ToTwipsY(inner.top() - outer.top() - border);
  if (const int bar = MenuBarHeight(); bar > 0) frame.menuBar = metrics_.ToTwipsY(bar);
  form_->SetFrame(frame);
}

// --- Window events
// --------------------------------------------------------------------------------

void FormWindow::closeEvent(QCloseEvent* event) {
  // The model decides: Unload may cancel, and an accepted close hides the window through it.
  event->ignore();
  form_->RequestClose();
}

bool FormWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && form_->Visible() && form_->Enabled() &&
      form_->System().ActiveForm() != form_) {
    form_->System().Activate(*form_);
  }
  return QMainWindow::event(event);
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (applying_ > 0 || !isVisible() || isMinimized()) return;
  const int width = event->size().width();
  const int height = event->size().height() - MenuBarHeight();
  if (width == metrics_.ToPixelsX(form_->Width() - form_->FrameWidth()) &&
      height == metrics_.ToPixelsY(form_->Height() - form_->FrameHeight())) {
    return;
  }
  form_->SetClientSize(metrics_.ToTwipsX(width), metrics_.ToTwipsY(height));
}

void FormWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (!isVisible() || isMinimized()) return;
  MeasureFrame();
  if (applying_ > 0) return;
  const QPoint place = pos();
  if (place.x() == metrics_.ToPixelsX(form_->Left()) &&
      place.y() == metrics_.ToPixelsY(form_->Top())) {
    return;
  }
  form_->Move(metrics_.ToTwipsX(place.x()), metrics_.ToTwipsY(place.y()), form_->Width(),
              form_->Height());
}

void FormWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  forms::WindowState state = forms::WindowState::Normal;
  if (isMinimized()) {
    state = forms::WindowState::Minimized;
  } else if (isMaximized()) {
    state = forms::WindowState::Maximized;
  }
  form_->SetWindowState(state);
}

// --- Menus
// -----------------------------------------------------------------------------------------

QAction* FormWindow::CommandAction(forms::MenuItem& item) {
  auto& action = commands_[&item];
  if (action == nullptr) {
    action = new QAction(this);
    forms::MenuItem* model = &item;
    connect(action, &QAction::triggered, this, [model] { model->RaiseClick(); });
  }
  return action;
}

QMenu* FormWindow::MenuOf(forms::MenuItem& entry) {
  auto& menu = menus_[&entry];
  if (menu == nullptr) menu = new QMenu(this);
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
}

}  // namespace qtview
