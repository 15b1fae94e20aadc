// The whole program on the X display of the environment, as main() builds it, reporting how its
// windows show: the main window, the system setup editor, the network setup, the set picker, the
// link test window (its results showing a long run), the log window, the packets window and the
// replay window are opened in turn, each
// is read off the screen into a PPM file, and one JSON document on standard output gives, per
// window, its device pixel ratio and client area and, per control, its rectangle in device
// pixels relative to the client area, the family of the font it shows, its text colour, what its
// text needs and the room it has, whether the view had to shrink its font to make the text fit,
// and for a plot the texts its drawing shows.
//
// Usage: layout_probe <settings folder> <folder for the screenshots>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <string>

#include "app/program.h"
#include "linkui/results_view.h"
#include "logwindow/log_design.h"
#include "logwindow/log_status.h"
#include "platform/desktop/fake_desktop.h"
#include "platform/forms/menu.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_view.h"
#include "platform/qt/screen_scaling.h"
#include "platform/winsock/winsock.h"
#include "session/clock.h"

namespace {

// Device pixels of a rectangle given in the window's logical pixels.
QJsonArray DeviceRect(const QRectF& logical, double ratio) {
  return QJsonArray{logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                    logical.height() * ratio};
}

QJsonArray DeviceSize(const QSizeF& logical, double ratio) {
  return QJsonArray{logical.width() * ratio, logical.height() * ratio};
}

// What the caption of a button or check box needs and the room its style leaves it, with the
// access key's "&" not drawn.
void ButtonFit(QAbstractButton& button, QStyle::SubElement contents, double ratio,
               QJsonObject& out) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const QRect room = button.style()->subElementRect(contents, &option, &button);
  const QSize needed = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
  out["needs"] = DeviceSize(needed, ratio);
  out["room"] = DeviceSize(room.size(), ratio);
}

void LabelFit(QLabel& label, double ratio, QJsonObject& out) {
  const QRect room = label.contentsRect();
  const QRect needed =
      label.fontMetrics().boundingRect(room, label.alignment() | Qt::TextWordWrap, label.text());
  out["needs"] = DeviceSize(needed.size(), ratio);
  out["room"] = DeviceSize(room.size(), ratio);
}

// A single-line box shows one line of its font, centred in what its frame leaves.
void LineEditFit(QLineEdit& edit, double ratio, QJsonObject& out) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
  option.state |= QStyle::State_Sunken;
  const QRect room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  out["needs"] = DeviceSize(QSize(0, edit.fontMetrics().height()), ratio);
  out["room"] = DeviceSize(QSize(0, room.height()), ratio);
}

// The texts a plot's drawing shows (its titles, axis titles and labels), as drawn: a text the
// drawing had to shorten to fit shows with its ellipsis.
QJsonArray PlotTexts(QWidget& plot) {
  QJsonArray texts;
  auto* drawing = plot.findChild<QGraphicsView*>();
  if (drawing == nullptr || drawing->scene() == nullptr) return texts;
  for (QGraphicsItem* item : drawing->scene()->items()) {
    auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
    if (text != nullptr && text->isVisible()) texts.append(text->toPlainText());
  }
  return texts;
}

const char* KindName(forms::ControlKind kind) {
  switch (kind) {
    case forms::ControlKind::Label:
      return "label";
    case forms::ControlKind::TextBox:
      return "textbox";
    case forms::ControlKind::CheckBox:
      return "checkbox";
    case forms::ControlKind::CommandButton:
      return "button";
    case forms::ControlKind::ScrollBar:
      return "scrollbar";
    case forms::ControlKind::ListBox:
      return "listbox";
    case forms::ControlKind::Table:
      return "table";
    case forms::ControlKind::Plot:
      return "plot";
  }
  return "other";
}

class Probe {
 public:
  Probe(qtview::QtView& view, const std::string& shots) : view_(view), shots_(shots) {}

  // Waits until the form's window shows and has settled, then reads it off the screen.
  bool Report(const forms::Form& form, const QString& name) {
    auto* window = qobject_cast<QMainWindow*>(view_.WidgetOf(form));
    if (window == nullptr || !QTest::qWaitForWindowExposed(window, 10000)) return false;
    QTest::qWait(500);  // the frame learnt and the last requested size shown
    // Painted and flushed to the server now, however busy the machine: the grab that follows on
    // the same connection reads what was drawn.
    window->repaint();
    const double ratio = window->devicePixelRatioF();
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    const QString file = QString::fromStdString(shots_) + "/" + name + ".ppm";
    if (!shot.save(file, "PPM")) return false;

    QWidget* client = window->centralWidget();
    QJsonObject entry{
        {"title", window->windowTitle()},
        {"ratio", ratio},
        {"logical_dpi", window->logicalDpiY()},
        {"shot", file},
        {"shot_size", QJsonArray{shot.width(), shot.height()}},
        {"client", DeviceRect(QRectF(client->mapTo(window, QPoint(0, 0)), client->size()), ratio)},
    };
    if (form.HasMenuBar() && window->menuWidget() != nullptr) {
      QMenuBar* bar = window->menuBar();
      entry["menubar"] = QJsonObject{{"room", DeviceSize(bar->size(), ratio)},
                                     {"needs", DeviceSize(bar->sizeHint(), ratio)}};
    }
    QJsonArray controls;
    for (const auto& control : form.Controls()) {
      QWidget* widget = view_.WidgetOf(*control);
      if (widget == nullptr) continue;
      QJsonObject c{
          {"name", QString::fromStdString(control->Name())},
          {"index", control->Index()},
          {"kind", KindName(control->Kind())},
          {"visible", widget->isVisible()},
          {"rect", DeviceRect(QRectF(widget->mapTo(client, QPoint(0, 0)), widget->size()), ratio)},
      };
      c["family"] = QFontInfo(widget->font()).family();
      // Smaller than the model's font: the view shrank it into a control too small for its text.
      c["shrunk"] = QFontInfo(widget->font()).pixelSize() <
                    QFontInfo(view_.GetMetrics().FontFor(control->GetFont())).pixelSize();
      c["color"] = widget->palette().color(QPalette::WindowText).name();
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        LabelFit(*label, ratio, c);
      } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        ButtonFit(*box, QStyle::SE_CheckBoxContents, ratio, c);
      } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        ButtonFit(*button, QStyle::SE_PushButtonContents, ratio, c);
      } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        LineEditFit(*edit, ratio, c);
      } else if (control->Kind() == forms::ControlKind::Plot) {
        c["texts"] = PlotTexts(*widget);
      }
      controls.append(c);
    }
    entry["controls"] = controls;
    windows_[name] = entry;
    return true;
  }

  // The log's longest texts at its first width: the status line of a paused log with large
  // counts and rates and a group joined, and the widest status in its column.
  void ReportLogTexts(const logwindow::LogDesign& design, qtview::QtView& view) {
    logwindow::StatusFacts facts;
    facts.counts = {10'000'000, 999'999'999'999, 1'000'000'000'000};
    facts.rowsKept = 10'000'000;
    facts.rate = {1'000'000, 1'500'000'000};
    facts.following = false;
    facts.reach = "Broadcast  Group: 239.255.255.250";
    design.StatusLbl.SetCaption(logwindow::StatusText(facts, text::RegionalSettings::UsEnglish()));
    auto* label = qobject_cast<QLabel*>(view.WidgetOf(design.StatusLbl));
    auto* table = qobject_cast<QTableView*>(view.WidgetOf(design.RowsTbl));
    if (label == nullptr || table == nullptr) return;
    const double ratio = label->devicePixelRatioF();
    QJsonObject status{{"name", "status line"}};
    LabelFit(*label, ratio, status);
    // A cell's text keeps the focus frame's margin and one pixel on each side.
    const int margin =
        table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int statusColumn = 4;
    const QJsonObject column{
        {"name", "status column"},
        {"needs",
         DeviceSize(
             QSize(table->fontMetrics().horizontalAdvance("too long, dropped") + 2 * margin, 0),
             ratio)},
        {"room", DeviceSize(QSize(table->columnWidth(statusColumn), 0), ratio)}};
    windows_["log_texts"] = QJsonArray{status, column};
  }

  void Print() const {
    std::fputs(QJsonDocument(windows_).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
  }

 private:
  qtview::QtView& view_;
  std::string shots_;
  QJsonObject windows_;
};

// A finished STAMP run as long as a link test may go, every count at ten digits, the system's
// drops among them: the results columns show each line whole.
linktest::LinkResults LongRun() {
  constexpr std::uint64_t kCount = 4'294'967'295;
  linktest::LinkResults r;
  r.state = linktest::RunState::kFinished;
  r.sent = r.received = r.lost = r.late = r.duplicates = r.reordered = r.inFlight = kCount;
  r.ignored = r.sendFailures = r.systemDropped = kCount;
  r.lostForward = r.lostBackward = kCount;
  r.lossPercent = 100;
  r.rtt.count = kCount;
  r.rtt.minNs = r.rtt.medianNs = r.rtt.p90Ns = r.rtt.p99Ns = r.rtt.maxNs = 99'999'999'000;
  r.rtt.p99_9Ns = r.rtt.p99_99Ns = 99'999'999'000;
  r.rtt.meanNs = r.rtt.stddevNs = r.rtt.jitterNs = 99'999'999'000.0;
  r.forward = r.backward = r.rtt;
  r.probesOutPerSecond = r.echoesBackPerSecond = 1'234'567.8;
  r.bytesOutPerSecond = r.bytesBackPerSecond = 123.4e9;
  r.elapsedNs = 1'234'567'800'000'000;
  return r;
}

forms::MenuItem* MenuEntry(const forms::Form& form, const std::string& name) {
  for (forms::MenuItem* entry : form.MenuBar()) {
    if (entry->Name() == name) return entry;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: layout_probe <settings folder> <screenshot folder>\n");
    return 2;
  }
  if (qtview::ChooseQtPlatform() == qtview::QtPlatformChoice::NoXDisplay) {
    std::fprintf(stderr, "%s\n", qtview::NoXDisplayText("layout_probe").c_str());
    return 2;
  }
  qtview::PrepareScreenScaling();
  QApplication qtApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  qtview::QtView view;
  winsock::Winsock sockets;
  desktop::FakeDesktop desk;
  desktop::RecordingProcessControl process;
  session::SystemClock clock;
  app::Program program(app::ApplicationServices{view.System(), sockets, desk, process, clock,
                                                text::RegionalSettings::UsEnglish(), argv[1]});
  if (!program.Start()) return 3;
  Probe probe(view, argv[2]);
  forms::Form& main = program.App().Main().Window();
  if (!probe.Report(main, "main")) return 4;

  program.App().OpenSystemSetup();
  if (!probe.Report(program.Editor().KDZ_Edit(), "setup")) return 5;
  program.Editor().KDZ_Edit().RequestClose();

  program.NetworkSetup().OpenNetworkSetup();
  if (!probe.Report(program.Editor().KDZ_Edit(), "network")) return 10;
  program.Editor().KDZ_Edit().RequestClose();

  forms::MenuItem* sets = MenuEntry(main, "menuSets");
  if (sets == nullptr) return 6;
  sets->RaiseClick();
  if (!probe.Report(program.SetPicker().KDZ_Pick(), "picker")) return 7;

  program.Link().Window().Open();
  const std::array<std::string, 3> columns = linkui::ResultColumns(LongRun());
  for (int i = 0; i < 3; ++i) {
    program.Link().Window().ResultsLabel(i).SetCaption(columns[static_cast<std::size_t>(i)]);
  }
  if (!probe.Report(program.Link().Window().Window(), "link")) return 8;

  program.LogWindow().Open();
  if (!probe.Report(program.LogWindow().Form(), "log")) return 9;
  probe.ReportLogTexts(program.LogWindow().Design(), view);

  program.Packets().Open();
  if (!probe.Report(program.Packets().Form(), "packets")) return 11;
  program.Packets().Replay();
  if (!probe.Report(program.Packets().Replayer().Form(), "replay")) return 12;
  probe.Print();
  return 0;
}
