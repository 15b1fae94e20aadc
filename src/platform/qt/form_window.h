#pragma once
// The real top-level window of one form: its frame, client area, menu bar and the window-level
// events (close, resize, move, minimise, activation) fed back to the model.

#include <QMainWindow>
#include <map>

#include "platform/forms/form.h"
#include "platform/qt/metrics.h"

class QAction;
class QMenu;

namespace qtview {

class FormWindow : public QMainWindow {
 public:
  FormWindow(forms::Form& form, const Metrics& metrics);

  forms::Form& Model() const { return *form_; }
  // The client area: the parent of the controls' widgets.
  QWidget* Client() const { return client_; }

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

 private:
  void ApplyGeometry();
  void ApplyVisible();
  void ApplyWindowState();
  void MeasureFrame();
  int MenuBarHeight() const;
  QAction* CommandAction(forms::MenuItem& item);
  QMenu* MenuOf(forms::MenuItem& entry);

  forms::Form* form_;
  const Metrics& metrics_;
  QWidget* client_;
  int applying_ = 0;  // the model's geometry is being applied: size and place reports are ours
  std::map<const forms::MenuItem*, QAction*> commands_;
  std::map<const forms::MenuItem*, QMenu*> menus_;
};

}  // namespace qtview
