#pragma once
// The real top-level window of one form: its frame, client area, menu bar and the window-level
// events (close, resize, move, minimise, activation) fed back to the model.

#include <QMainWindow>
#include <QTimer>
#include <map>
#include <optional>

#include "platform/forms/form.h"
#include "platform/qt/frame_edges.h"
#include "platform/qt/metrics.h"

class QAction;
class QMenu;
class QScrollArea;

namespace qtview {

class FormWindow : public QMainWindow {
 public:
  // `expectedFrame`: what the window manager is expected to draw around the window, until the
  // window shows and its own frame can be measured.
  FormWindow(forms::Form& form, const Metrics& metrics, const FrameEdges& expectedFrame);

  forms::Form& Model() const { return *form_; }
  // Its form was destroyed: the window hides, its widgets and actions signal nothing more, no
  // event of it reaches the model again, and it deletes itself once the event loop is back (it
  // may be inside one of its own events now).
  void Detach();
  // The real window, made now if it was not yet: a window is made only when it first shows or
  // its handle is first asked for, so that a form never shown costs no window of the system.
  WId RealWindow();
  // Whether the form has shown once: the view makes the widgets of its controls from then on.
  bool Realized() const { return realized_; }
  void SetRealized() { realized_ = true; }
  // The client area: the parent of the controls' widgets. It lies in a scrolling area: where the
  // window is smaller than its form's content minimum (a window cut to a small screen's work
  // area), the operator scrolls to the controls instead of losing them.
  QWidget* Client() const { return client_; }
  // The parent of a control's widget: the client area, or for a control of the form's foot band
  // the band's, which lies below the scrolling area and does not scroll. Both take the model's
  // client coordinates.
  QWidget* ParentFor(const forms::Control& control) const;
  // The scrolling area and the foot band placed again in the window, and the client sized again:
  // the scrolling area's size, or the form's content minimum (less the band) where that is
  // larger.
  void FitContent();

  void ApplyFormProperty(forms::Property property);
  // A menu item was created: the menu bar is laid out again.
  void RebuildMenus();
  void ApplyMenuItem(const forms::MenuItem& item);
  QAction* ActionOf(const forms::MenuItem& item) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyGeometry();
  void ApplyVisible();
  void ApplyWindowState();
  // The window's place or size on screen may have changed (the operator, the window manager, or
  // the answer to a request of ours): the model learns what the screen shows.
  void ScreenGeometryChanged();
  // Measures the frame of the shown window; when it is not the one assumed, the model keeps its
  // outer measures and the client is placed again inside them. True when it changed.
  bool LearnFrame();
  void AdoptOuter(QRect outer);
  void RequestClient(const QRect& client);
  void Settled();
  bool ShowsNormally() const;
  int MenuBarHeight() const;
  QAction* CommandAction(forms::MenuItem& item);
  QMenu* MenuOf(forms::MenuItem& entry);

  forms::Form* form_;
  bool realized_ = false;
  bool watchingHandle_ = false;
  const Metrics& metrics_;
  QWidget* body_;  // the scrolling area above the foot band
  QScrollArea* scroll_;
  QWidget* client_;
  // The foot band shows the part of a client-sized widget that lies under it, so that its
  // controls keep the model's client coordinates.
  QWidget* band_;
  QWidget* bandClient_;
  int applying_ = 0;  // the model's geometry is being applied: size and place reports are ours
  FrameEdges frame_;  // assumed until the shown window is measured
  // The last client rectangle asked of the window system, until the screen shows it or the
  // settle time runs out: reports meanwhile answer earlier requests and are not the operator's.
  std::optional<QRect> requested_;
  QTimer settle_;
  // The outer rectangle before the last one adopted from the screen: a manager may report the
  // maximised size before it says that the window is maximised.
  std::optional<QRect> previousOuter_;
  std::map<const forms::MenuItem*, QAction*> commands_;
  std::map<const forms::MenuItem*, QMenu*> menus_;
};

}  // namespace qtview
