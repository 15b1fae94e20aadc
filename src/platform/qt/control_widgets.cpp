/*
 * Creates the Qt widget for each control of the forms model and keeps the two in step. From model
 * to widget, ApplyControlProperty handles one changed property at a time, with the widget's
 * signals blocked so that showing a value is not taken for input. From widget to model, the
 * connections made at creation pass on clicks, edits and moves, then read the model back, because
 * the model may refuse or alter what it was given. The casts rely on CreateWidgetOfKind having
 * made the widget for that same control, and connected lambdas hold the control by reference, so
 * it must outlive its widget.
 */
#include "platform/qt/control_widgets.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextCursor>
#include <algorithm>

#include "platform/forms/accelerator.h"
#include "platform/forms/accessible_name.h"
#include "platform/qt/font_fit.h"
#include "platform/qt/list_widget.h"
#include "platform/qt/palette_colors.h"
#include "platform/qt/plot_widget.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/reentry_scope.h"
#include "platform/qt/table_widget.h"
#include "platform/qt/wrapping_label.h"

namespace qtview {

namespace {

using forms::ControlKind;
using forms::Property;

// A check box whose next state is the model's: a click or the space bar toggles the model, which
// then shows its value here.
class ModelCheckBox : public QCheckBox {
 public:
  ModelCheckBox(forms::CheckBox& box, QWidget* parent) : QCheckBox(parent), box_(box) {
    // Lets the box show the Greyed value as partially checked. Clicks do not cycle through the
    // three states, as nextCheckState is overridden.
    setTristate(true);
  }

 protected:
  // The base class is not called, so the tick does not change here; it changes when the model's
  // new value comes back through ApplyValue.
  void nextCheckState() override { box_.Toggle(); }
  // The whole control takes the click, not only its box and caption.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  forms::CheckBox& box_;
};

Qt::CheckState ToCheckState(forms::CheckValue value) {
  switch (value) {
    case forms::CheckValue::Checked:
      return Qt::Checked;
    case forms::CheckValue::Greyed:
      return Qt::PartiallyChecked;
    case forms::CheckValue::Unchecked:
      break;
  }
  return Qt::Unchecked;
}

// Each case names the top edge as well, because a QLabel otherwise centres its text vertically.
Qt::Alignment ToQtAlignment(forms::Alignment alignment) {
  switch (alignment) {
    case forms::Alignment::Right:
      return Qt::AlignRight | Qt::AlignTop;
    case forms::Alignment::Center:
      return Qt::AlignHCenter | Qt::AlignTop;
    case forms::Alignment::Left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

// --- Text boxes: what the widget shows and what the model holds -------------------------------

// The widgets of a single-line and a multi-line text box. `reporting` is raised while the model
// takes in what the widget shows.
class ModelLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  int reporting = 0;
};

class ModelPlainEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  int reporting = 0;
};

// The cast is right only while MultiLine() answers as it did when CreateTextBox chose the widget's
// class.
int& Reporting(const forms::TextBox& box, QWidget& widget) {
  return box.MultiLine() ? static_cast<ModelPlainEdit&>(widget).reporting
                         : static_cast<ModelLineEdit&>(widget).reporting;
}

struct Shown {
  std::string text;
  int selStart = 0;
  int selLength = 0;
};

Shown ReadLineEdit(const QLineEdit& edit) {
  Shown shown{ToAnsi(edit.text()), edit.cursorPosition(), 0};
  // With a selection the start is its lower end, even when the caret stands there because the
  // operator selected backwards; without one it is the caret, with length 0.
  if (edit.hasSelectedText()) {
    shown.selStart = edit.selectionStart();
    shown.selLength = edit.selectionEnd() - edit.selectionStart();
  }
  return shown;
}

Shown ReadPlainEdit(const QPlainTextEdit& edit) {
  const QString plain = edit.toPlainText();
  const QTextCursor cursor = edit.textCursor();
  // The anchor lies after the position when the selection was made backwards, so the two are put
  // in order first.
  const int start = std::min(cursor.anchor(), cursor.position());
  const int end = std::max(cursor.anchor(), cursor.position());
  const int ansiStart = MultiLinePositionToAnsi(plain, start);
  // Both ends are converted and the length is their difference, so any change of length that the
  // conversion makes inside the selection is counted.
  return Shown{MultiLineToAnsi(plain), ansiStart, MultiLinePositionToAnsi(plain, end) - ansiStart};
}

void ShowTextAndSelection(const forms::TextBox& box, QWidget& widget) {
  // Without the blocker, setting the text or the caret would raise the signals that lead to
  // ReportTextBox, and the half-updated widget would be reported as input.
  const QSignalBlocker blocker(&widget);
  if (box.MultiLine()) {
    auto& edit = static_cast<QPlainTextEdit&>(widget);
    const QString wanted = MultiLineToQt(box.Text());
    // setPlainText resets the caret and the undo history, so it is called only when the text
    // really differs.
    if (edit.toPlainText() != wanted) edit.setPlainText(wanted);
    const Shown now = ReadPlainEdit(edit);
    // Leaving an equal selection alone also keeps its direction; rebuilding it would put the caret
    // at the far end of one made backwards.
    if (now.selStart == box.SelStart() && now.selLength == box.SelLength()) return;
    QTextCursor cursor(edit.document());
    cursor.setPosition(MultiLinePositionToQt(box.Text(), box.SelStart()));
    // The first setPosition moved anchor and caret together; KeepAnchor now moves the caret alone,
    // which makes the selection.
    cursor.setPosition(MultiLinePositionToQt(box.Text(), box.SelStart() + box.SelLength()),
                       QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    return;
  }
  auto& edit = static_cast<QLineEdit&>(widget);
  const QString wanted = ToQt(box.Text());
  if (edit.text() != wanted) edit.setText(wanted);
  const Shown now = ReadLineEdit(edit);
  if (now.selStart == box.SelStart() && now.selLength == box.SelLength()) return;
  if (box.SelLength() > 0) {
    edit.setSelection(box.SelStart(), box.SelLength());
  } else {
    edit.setCursorPosition(box.SelStart());
  }
}

// The widget's text and selection go to the model. While the model takes them in it does not
// write them back (which would move the caret under the operator's hands); afterwards anything
// its handlers changed is shown.
void ReportTextBox(forms::TextBox& box, QWidget& widget) {
  int& reporting = Reporting(box, widget);
  // A signal raised while the model is still taking in an earlier report stops here instead of
  // starting a second one.
  if (reporting > 0) return;
  Shown shown = box.MultiLine() ? ReadPlainEdit(static_cast<QPlainTextEdit&>(widget))
                                : ReadLineEdit(static_cast<QLineEdit&>(widget));
  // Text over the limit is refused only when it is also longer than what the model holds. With a
  // limit of 5 and 8 characters set by code, deleting one (7) is accepted, while typing a ninth is
  // refused. A MaxLength of 0 means no limit.
  if (box.MaxLength() > 0 && static_cast<int>(shown.text.size()) > box.MaxLength() &&
      shown.text.size() > box.Text().size()) {
    ShowTextAndSelection(box, widget);  // a paste beyond the length limit is refused
    return;
  }
  {
    const ReentryScope scope(reporting);
    box.SetTextFromView(shown.text, shown.selStart, shown.selLength);
  }
  ShowTextAndSelection(box, widget);
}

// One keystroke can raise more than one of the connected signals, so each reports the text and the
// selection together. The widget is the context object of its own connections, which therefore end
// with it.
QWidget* CreateTextBox(forms::TextBox& box, QWidget* parent) {
  if (box.MultiLine()) {
    auto* edit = new ModelPlainEdit(parent);
    // Tab leaves the box instead of putting a tab character into the text.
    edit->setTabChangesFocus(true);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                     [&box, edit] { ReportTextBox(box, *edit); });
    QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, edit,
                     [&box, edit] { ReportTextBox(box, *edit); });
    QObject::connect(edit, &QPlainTextEdit::selectionChanged, edit,
                     [&box, edit] { ReportTextBox(box, *edit); });
    return edit;
  }
  auto* edit = new ModelLineEdit(parent);
  edit->setFrame(true);
  // Qt emits textEdited for the operator's edits but not for setText, unlike textChanged.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [&box, edit] { ReportTextBox(box, *edit); });
  QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit,
                   [&box, edit] { ReportTextBox(box, *edit); });
  QObject::connect(edit, &QLineEdit::selectionChanged, edit,
                   [&box, edit] { ReportTextBox(box, *edit); });
  return edit;
}

// --- The other kinds ---------------------------------------------------------------------------

QWidget* CreateListBox(forms::ListBox& list, QWidget* parent) {
  auto* widget = new ListWidget(list, parent);
  QObject::connect(widget->selectionModel(), &QItemSelectionModel::currentRowChanged, widget,
                   [&list, widget](const QModelIndex& current) {
                     // The selection model is an object of its own, so the blocker that
                     // ApplyControlProperty puts on the widget does not silence this signal; the
                     // check on Following() is needed as well.
                     if (widget->Following()) return;
                     list.SetListIndex(current.row());
                     // If the model ends up on another row than the one chosen, the widget goes
                     // back to the model's row.
                     if (list.ListIndex() != current.row()) widget->ShowCurrentRow();
                   });
  QObject::connect(widget, &QAbstractItemView::clicked, widget,
                   [&list](const QModelIndex&) { list.RaiseClick(); });
  QObject::connect(widget, &QAbstractItemView::doubleClicked, widget,
                   [&list](const QModelIndex&) { list.RaiseDblClick(); });
  return widget;
}

// A scroll bar that shows when it has the focus: styles draw no focus cue on one, and the keys it
// then takes (the arrows, Page Up and Down) would seem to go nowhere.
class FocusScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The bar is painted first so that the focus frame lies on top of it.
    QScrollBar::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // Some styles draw the frame only after a focus change made by keyboard; setting the flag asks
    // for it after a mouse click too.
    focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    focus.backgroundColor = palette().color(QPalette::Window);
    // One pixel in on every side: a bar of 17 by 200 gets a frame of 15 by 198.
    focus.rect = rect().adjusted(1, 1, -1, -1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
  void focusInEvent(QFocusEvent* event) override {
    QScrollBar::focusInEvent(event);
    // Asks for a repaint so that the frame appears at once; focusOutEvent does the same to remove
    // it.
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QScrollBar::focusOutEvent(event);
    update();
  }
};

QWidget* CreateScrollBar(forms::ScrollBar& bar, QWidget* parent) {
  auto* widget = new FocusScrollBar(Qt::Vertical, parent);
  QObject::connect(widget, &QScrollBar::valueChanged, widget, [&bar, widget](int value) {
    bar.SetValue(value);
    // The model may settle on another value than the one dragged to. The bar then takes the
    // model's, with signals blocked so that this correction does not enter the handler again.
    if (bar.Value() != value) {
      const QSignalBlocker blocker(widget);
      widget->setValue(bar.Value());
    }
  });
  return widget;
}

QWidget* CreateWidgetOfKind(forms::Control& control, QWidget* parent, const Metrics& metrics) {
  switch (control.Kind()) {
    case ControlKind::Label: {
      // Always plain: a received datagram that looks like markup shows as its characters.
      auto* label = new WrappingLabel(parent);
      label->setFocusPolicy(Qt::NoFocus);
      return label;
    }
    case ControlKind::TextBox:
      return CreateTextBox(static_cast<forms::TextBox&>(control), parent);
    case ControlKind::CheckBox:
      return new ModelCheckBox(static_cast<forms::CheckBox&>(control), parent);
    case ControlKind::CommandButton: {
      auto* button = new QPushButton(parent);
      button->setAutoDefault(true);  // Enter presses the focused button
      QObject::connect(button, &QPushButton::clicked, button, [&control] { control.RaiseClick(); });
      return button;
    }
    case ControlKind::ScrollBar:
      return CreateScrollBar(static_cast<forms::ScrollBar&>(control), parent);
    case ControlKind::ListBox:
      return CreateListBox(static_cast<forms::ListBox&>(control), parent);
    case ControlKind::Table:
      return new TableWidget(static_cast<forms::Table&>(control), metrics, parent);
    case ControlKind::Plot:
      return new PlotWidget(static_cast<forms::Plot&>(control), parent);
  }
  // Reached only for a value outside the cases above; the caller still gets a widget it can use.
  return new QWidget(parent);
}

// The model's colours are those of a control that takes input (the active and inactive groups);
// a disabled control keeps the style's disabled colours, so that it looks disabled.
void SetEnabledColor(QPalette& palette, QPalette::ColorRole role, const QColor& color) {
  palette.setColor(QPalette::Active, role, color);
  palette.setColor(QPalette::Inactive, role, color);
}

void ApplyColors(forms::Control& control, QWidget& widget) {
  // Starts from the widget's present palette, so roles not set below keep their colours.
  QPalette palette = widget.palette();
  const QColor fore = ToQColor(control.ForeColor());
  // The same colour goes into three roles because widgets paint their text with different ones:
  // labels with WindowText, edits and lists with Text, push buttons with ButtonText.
  SetEnabledColor(palette, QPalette::WindowText, fore);
  SetEnabledColor(palette, QPalette::Text, fore);
  SetEnabledColor(palette, QPalette::ButtonText, fore);
  const QColor back = ToQColor(control.BackColor());
  switch (control.Kind()) {
    case ControlKind::Label: {
      // A label takes no input: it keeps its colours whatever its state.
      palette.setColor(QPalette::WindowText, fore);
      palette.setColor(QPalette::Window, back);
      // A transparent label does not fill its rectangle, so what lies behind it shows; the Window
      // colour set above then goes unpainted.
      widget.setAutoFillBackground(!static_cast<forms::Label&>(control).Transparent());
      break;
    }
    case ControlKind::TextBox:
    case ControlKind::ListBox:
    case ControlKind::Table:
      // Edits and item views paint their content on Base, not on Window.
      SetEnabledColor(palette, QPalette::Base, back);
      break;
    default:
      SetEnabledColor(palette, QPalette::Window, back);
      SetEnabledColor(palette, QPalette::Button, back);
      break;
  }
  widget.setPalette(palette);
}

// A label that takes its access key shows its caption without the "&" marks, the key's letter
// underlined, and holds the shortcut that moves the focus to the control it names.
void ApplyLabelCaption(forms::Label& label, WrappingLabel& widget) {
  // The shortcut is a direct child of the label's widget, so a later caption change finds and
  // reuses it instead of adding a second one for the same key.
  auto* shortcut = widget.findChild<QShortcut*>(QString(), Qt::FindDirectChildrenOnly);
  if (!label.UseMnemonic()) {
    widget.setText(LabelText(label.Caption()));
    widget.SetUnderlined(-1);
    delete shortcut;
    return;
  }
  const std::string& caption = label.Caption();
  int underlined = -1;
  int shown = 0;
  // Counts the characters shown so far, to turn a place in the caption into one in the shown text.
  // "A && &B" shows as "A & B": the doubled mark counts as one character, and the single mark is
  // met with shown at 4, the index of B. The first single mark wins, and one at the very end
  // underlines nothing.
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      ++shown;
    } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
      ++shown;
      ++i;
    } else if (underlined < 0 && i + 1 < caption.size()) {
      underlined = shown;
    }
  }
  widget.setText(LabelText(forms::CaptionAsShown(caption)));
  widget.SetUnderlined(underlined);
  const char key = forms::AcceleratorOf(caption);
  // A caption that has lost its key must lose the old shortcut as well; deleting a null pointer
  // does nothing.
  if (key == 0) {
    delete shortcut;
    return;
  }
  if (shortcut == nullptr) {
    shortcut = new QShortcut(&widget);
    // The label has no focus of its own, so the key must work from anywhere in its window.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &widget, [&label] {
      // The named control is looked up at each key press, not when the shortcut is made, so a
      // change in between is honoured.
      forms::Control* named = forms::LabelledControl(label);
      if (named != nullptr && named->AcceptsInput()) named->SetFocus();
    });
  }
  // Set on every call, as a new caption may bring another key. The cast works because Qt's codes
  // for capital letters and digits equal their ASCII codes: 'N' and Qt::Key_N are both 0x4E.
  shortcut->setKey(QKeySequence(Qt::ALT | static_cast<Qt::Key>(key)));
}

void ApplyCaption(forms::Control& control, QWidget& widget) {
  switch (control.Kind()) {
    case ControlKind::Label:
      ApplyLabelCaption(static_cast<forms::Label&>(control), static_cast<WrappingLabel&>(widget));
      break;
    case ControlKind::CheckBox:
      static_cast<QCheckBox&>(widget).setText(
          ToQt(static_cast<forms::CheckBox&>(control).Caption()));
      break;
    case ControlKind::CommandButton:
      static_cast<QPushButton&>(widget).setText(
          ToQt(static_cast<forms::CommandButton&>(control).Caption()));
      break;
    case ControlKind::Plot:
      // A plot has no caption setter here; its whole display is refreshed instead.
      static_cast<PlotWidget&>(widget).ShowData();
      break;
    default:
      break;
  }
}

void ApplyPlotData(forms::Control& control, QWidget& widget) {
  if (control.Kind() == ControlKind::Plot) static_cast<PlotWidget&>(widget).ShowData();
}

void ApplyText(forms::Control& control, QWidget& widget) {
  // This test must come before the call to Reporting, whose casts hold for text box widgets only.
  if (control.Kind() != ControlKind::TextBox) return;
  auto& box = static_cast<forms::TextBox&>(control);
  // What the widget itself is reporting needs no showing back.
  if (Reporting(box, widget) == 0) ShowTextAndSelection(box, widget);
}

void ApplyAlignment(forms::Control& control, QWidget& widget) {
  if (control.Kind() != ControlKind::Label) return;
  static_cast<QLabel&>(widget).setAlignment(
      ToQtAlignment(static_cast<forms::Label&>(control).GetAlignment()));
}

// Called with the widget's signals blocked by ApplyControlProperty, so setting the scroll bar does
// not send the value back to the model.
void ApplyValue(forms::Control& control, QWidget& widget) {
  if (control.Kind() == ControlKind::CheckBox) {
    static_cast<QCheckBox&>(widget).setCheckState(
        ToCheckState(static_cast<forms::CheckBox&>(control).Value()));
  } else if (control.Kind() == ControlKind::ScrollBar) {
    static_cast<QScrollBar&>(widget).setValue(static_cast<forms::ScrollBar&>(control).Value());
  }
}

void ApplyRange(forms::Control& control, QWidget& widget) {
  if (control.Kind() != ControlKind::ScrollBar) return;
  const auto& bar = static_cast<forms::ScrollBar&>(control);
  auto& scrollBar = static_cast<QScrollBar&>(widget);
  // The model allows Min above Max, but a Qt range must ascend. With Min 100 and Max 0 the range
  // becomes 0 to 100 and the appearance is inverted, so 100 stays at the top and values need no
  // conversion.
  scrollBar.setInvertedAppearance(bar.Min() > bar.Max());
  scrollBar.setRange(std::min(bar.Min(), bar.Max()), std::max(bar.Min(), bar.Max()));
  scrollBar.setSingleStep(bar.SmallChange());
  scrollBar.setPageStep(bar.LargeChange());
  // setRange may have clamped the old value, so the model's value is set again once the new range
  // holds.
  scrollBar.setValue(bar.Value());
}

void ApplyItems(forms::Control& control, QWidget& widget) {
  if (control.Kind() == ControlKind::ListBox) static_cast<ListWidget&>(widget).ShowRows();
  if (control.Kind() == ControlKind::Table) static_cast<TableWidget&>(widget).ShowRows();
}

void ApplyListIndex(forms::Control& control, QWidget& widget) {
  if (control.Kind() == ControlKind::ListBox) static_cast<ListWidget&>(widget).ShowCurrentRow();
  if (control.Kind() == ControlKind::Table) static_cast<TableWidget&>(widget).ShowCurrentRow();
}

void ApplyLocked(forms::Control& control, QWidget& widget) {
  if (control.Kind() != ControlKind::TextBox) return;
  auto& box = static_cast<forms::TextBox&>(control);
  if (box.MultiLine()) {
    auto& edit = static_cast<QPlainTextEdit&>(widget);
    edit.setReadOnly(box.Locked());
    // Read-only, the text is still the operator's to select and copy by keys.
    if (box.Locked()) {
      // Must follow setReadOnly, which sets interaction flags of its own. Unlocking needs no
      // counterpart, since setReadOnly(false) brings the editing flags back.
      edit.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
  } else {
    static_cast<QLineEdit&>(widget).setReadOnly(box.Locked());
  }
}

// The model's font, shrunk where its lines are too tall for the control as it now is: called
// whenever the font, the text or the size changes.
void FitFont(forms::Control& control, QWidget& widget, const Metrics& metrics) {
  // Fitting starts from the model's font, not from the widget's perhaps already shrunk one, so the
  // text can grow back when the control gets larger.
  const QFont fitted = FittedFont(widget, metrics.FontFor(control.GetFont()));
  if (widget.font() != fitted) widget.setFont(fitted);
}

}  // namespace

QWidget* CreateControlWidget(forms::Control& control, QWidget* parent, const Metrics& metrics) {
  QWidget* widget = CreateWidgetOfKind(control, parent, metrics);
  // Click focus only: Tab is left to the model, which keeps the tab order. This also replaces a
  // policy set while the widget was being made.
  widget->setFocusPolicy(control.IsFocusable() ? Qt::ClickFocus : Qt::NoFocus);
  // Some entries cover others: ForeColor applies all the colours, and Text the selection too.
  // Value comes before Range, yet a scroll bar still ends up right: a value of 500 is first
  // clamped to Qt's default maximum of 99, then set again by ApplyRange.
  for (Property p :
       {Property::Caption, Property::Text, Property::Geometry, Property::Enabled, Property::Font,
        Property::ForeColor, Property::Alignment, Property::Value, Property::MaxLength,
        Property::Range, Property::Items, Property::Visible, Property::Columns, Property::Locked}) {
    ApplyControlProperty(control, *widget, p, metrics);
  }
  return widget;
}

void ApplyControlProperty(forms::Control& control, QWidget& widget, Property property,
                          const Metrics& metrics) {
  // Covers signals of the widget itself until the function returns; objects it owns, such as a
  // list's selection model, still emit theirs.
  const QSignalBlocker blocker(&widget);
  switch (property) {
    case Property::Caption:
      ApplyCaption(control, widget);
      FitFont(control, widget, metrics);
      break;
    case Property::Text:
    case Property::Selection:
      ApplyText(control, widget);
      break;
    case Property::Geometry:
      widget.setGeometry(
          metrics.ToPixels(control.Left(), control.Top(), control.Width(), control.Height()));
      FitFont(control, widget, metrics);
      break;
    case Property::Visible:
      widget.setVisible(control.Visible());
      break;
    case Property::Enabled:
      widget.setEnabled(control.Enabled());
      break;
    case Property::Font:
      // The model's font goes on at full size first, then FitFont replaces it only if the fitted
      // one differs.
      widget.setFont(metrics.FontFor(control.GetFont()));
      FitFont(control, widget, metrics);
      // A table's rows are as high as its font.
      if (control.Kind() == ControlKind::Table) static_cast<TableWidget&>(widget).ShowColumns();
      break;
    case Property::ForeColor:
    case Property::BackColor:
    case Property::Transparent:
      ApplyColors(control, widget);
      break;
    case Property::Alignment:
      ApplyAlignment(control, widget);
      break;
    case Property::Value:
      ApplyValue(control, widget);
      break;
    case Property::Range:
      ApplyRange(control, widget);
      break;
    case Property::Items:
      ApplyItems(control, widget);
      break;
    case Property::ListIndex:
      ApplyListIndex(control, widget);
      break;
    case Property::TopRow:
      if (control.Kind() == ControlKind::Table) static_cast<TableWidget&>(widget).ShowTopRow();
      break;
    case Property::Columns:
      if (control.Kind() == ControlKind::Table) static_cast<TableWidget&>(widget).ShowColumns();
      break;
    case Property::Locked:
      ApplyLocked(control, widget);
      break;
    case Property::MaxLength:
      // Not the widget's own limit, which would also cut texts set by code: the limit holds for
      // the operator's input only, when the widget reports it.
      break;
    case Property::PlotData:
      ApplyPlotData(control, widget);
      break;
    case Property::TabIndex:     // the model keeps the tab order itself
    case Property::WindowState:  // a form's, not a control's
    case Property::Scrolling:
    case Property::AccessibleName:  // names, shown with the others by the view
    case Property::LabelledBy:
      break;
  }
}

}  // namespace qtview
