// What a screen reader learns of the program's windows, read through Qt's accessibility from the
// real view on the offscreen platform: every control that shows has a role of its kind and a
// name (its caption, or the caption that labels a box, "&" marks dropped), and so has every menu
// entry; the names follow the model when a form is built anew.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "app/program.h"
#include "platform/desktop/fake_desktop.h"
#include "platform/qt/qt_view.h"
#include "support/app_copy.h"
#include "support/temp_folder.h"

// Names print as text in failures.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace app {
namespace {

struct Exposed {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
};

// Every object the accessibility tree of the window reaches, with its role and name.
void Walk(QAccessibleInterface* node, std::map<const QObject*, Exposed>& seen, int depth = 0) {
  if (node == nullptr || !node->isValid() || depth > 32) return;
  if (const QObject* object = node->object()) {
    seen.try_emplace(object, Exposed{node->role(), node->text(QAccessible::Name)});
  }
  for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), seen, depth + 1);
}

QAccessible::Role RoleOf(forms::ControlKind kind) {
  switch (kind) {
    case forms::ControlKind::Label:
      return QAccessible::StaticText;
    case forms::ControlKind::TextBox:
      return QAccessible::EditableText;
    case forms::ControlKind::CheckBox:
      return QAccessible::CheckBox;
    case forms::ControlKind::CommandButton:
      return QAccessible::Button;
    case forms::ControlKind::ScrollBar:
      return QAccessible::ScrollBar;
    case forms::ControlKind::ListBox:
      return QAccessible::List;
    case forms::ControlKind::Table:
      return QAccessible::Table;
    case forms::ControlKind::Plot:
      return QAccessible::Graphic;
  }
  return QAccessible::NoRole;
}

// A control as the tests name it: "EditTB(2)".
std::string Key(const forms::Control& control) {
  return control.Name() + "(" + std::to_string(control.Index()) + ")";
}

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Created());
    testing_support::TempFolder::WriteBytes(folder.Path("SD.dat"),
                                            "UDPENABLED\r\nEXTIP\t127.0.0.1\r\nPORT\t 9 \r\n");
    testing_support::TempFolder::WriteBytes(folder.Path("DS.dat"),
                                            "LABEL\tAlpha\r\nDATA\t 25 \r\n");
    ASSERT_TRUE(program.Start());
  }

  // What the form's window exposes: for each control that shows, the key and what a screen
  // reader reads; and the menu bar's entries by name. Every control that shows must be reached,
  // with a name and the role of its kind.
  std::map<std::string, QString> Read(const forms::Form& form) {
    QWidget* window = view.WidgetOf(form);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    std::map<const QObject*, Exposed> seen;
    Walk(QAccessible::queryAccessibleInterface(window), seen);
    EXPECT_EQ(seen[window].name, window->windowTitle());
    std::map<std::string, QString> names;
    for (const auto& control : form.Controls()) {
      const QWidget* widget = view.WidgetOf(*control);
      if (widget == nullptr || !widget->isVisible()) continue;
      const auto it = seen.find(widget);
      if (it == seen.end()) {
        ADD_FAILURE() << Key(*control) << " is not in the accessibility tree";
        continue;
      }
      EXPECT_EQ(it->second.role, RoleOf(control->Kind())) << Key(*control);
      // A blank label (the editor's gap between groups of fields) shows nothing to name.
      const bool blank =
          control->Kind() == forms::ControlKind::Label &&
          QString::fromStdString(static_cast<const forms::Label&>(*control).Caption())
              .trimmed()
              .isEmpty();
      if (!blank) {
        EXPECT_FALSE(it->second.name.trimmed().isEmpty()) << Key(*control) << " has no name";
      }
      names[Key(*control)] = it->second.name;
    }
    for (const forms::MenuItem* entry : form.MenuBar()) {
      if (!entry->Visible()) continue;
      const auto it = seen.find(view.ActionOf(*entry));
      if (it == seen.end()) {
        ADD_FAILURE() << entry->Name() << " is not in the accessibility tree";
        continue;
      }
      EXPECT_EQ(it->second.role, QAccessible::MenuItem) << entry->Name();
      names["menu " + it->second.name.toStdString()] = it->second.name;
    }
    return names;
  }

  forms::Form& Main() { return program.App().Main().Window(); }
  forms::Form& Editor() { return program.Editor().KDZ_Edit(); }
  forms::Form& Picker() { return program.SetPicker().KDZ_Pick(); }

  qtview::QtView view;
  winsock::Winsock sockets;
  desktop::FakeDesktop desk;
  desktop::RecordingProcessControl process;
  testing_support::FixedClock clock;
  testing_support::TempFolder folder;
  Program program{ApplicationServices{view.System(), sockets, desk, process, clock,
                                      text::RegionalSettings::UsEnglish(), folder.Path()}};
};

using Names = std::map<std::string, QString>;

// The names the window must expose among all that it does.
void ExpectNames(const Names& seen, const std::vector<std::pair<std::string, QString>>& wanted) {
  for (const auto& [key, name] : wanted) {
    const auto it = seen.find(key);
    if (it == seen.end()) {
      ADD_FAILURE() << key << " is not exposed";
    } else {
      EXPECT_EQ(it->second, name) << key;
    }
  }
}

TEST_F(AccessibilityTest, TheMainWindowNamesItsPanelsButtonBoxAndMenu) {
  const Names names = Read(Main());
  ExpectNames(names, {{"Label1(0)", "Received:"},
                      {"EClbl(0)", "None"},
                      {"RXlbl(0)", "Ready"},
                      {"TXcmd(0)", "Send :"},
                      {"TXtb(0)", "Send :"},  // the button that sends it names the box
                      {"menu Exit", "Exit"},
                      {"menu Setup", "Setup"},
                      {"menu Sets", "Sets"},
                      {"menu Link", "Link"}});
  // The parameter panel reads as it shows: line by line.
  EXPECT_TRUE(names.at("ParmLbl(0)").startsWith("UDP Client\nThis IP: "))
      << names.at("ParmLbl(0)").toStdString();
}

TEST_F(AccessibilityTest, TheSystemSetupNamesEachBoxByItsFieldsLabel) {
  program.App().OpenSystemSetup();
  const Names names = Read(Editor());
  ExpectNames(names, {{"EditChk(0)", "UDP Enabled"},
                      {"EditChk(1)", "UDP Server"},
                      {"EditTB(0)", "My IP:"},
                      {"EditTB(1)", "Other IP:"},
                      {"EditTB(2)", "Port:"},
                      {"EditTB(3)", "Auto Interval:"},
                      {"menu File", "File"}});
  // The page is taller than the window: its scroll bar shows and is named after the window.
  ExpectNames(names, {{"VS(0)", "Editing System Setup"}});
}

TEST_F(AccessibilityTest, ThePickerNamesItsListByItsHeading) {
  program.SetPicker().OpenSetPicker();
  ExpectNames(Read(Picker()), {{"HeadLBL(0)", "Labelled Sets"},
                               {"LB(0)", "Labelled Sets"},
                               {"menu File", "File"},
                               {"menu Selection", "Selection"}});
}

TEST_F(AccessibilityTest, TheLogWindowNamesItsBoxesItsTableAndItsDump) {
  program.LogWindow().Open();
  ExpectNames(Read(program.LogWindow().Form()), {{"FindTB(0)", "Find:"},
                                                 {"HexChk(0)", "Hex"},
                                                 {"PeerTB(0)", "Peer:"},
                                                 {"InChk(0)", "In"},
                                                 {"OutChk(0)", "Out"},
                                                 {"RowsTbl(0)", "Datagrams"},
                                                 {"DumpTB(0)", "Selected datagram in hex and text"},
                                                 {"menu File", "File"},
                                                 {"menu Edit", "Edit"},
                                                 {"menu Capture", "Capture"}});
}

TEST_F(AccessibilityTest, TheLinkTestWindowNamesItsBoxesByTheirLabelsAndItsPlotByWhatItShows) {
  program.Link().Window().Open();
  const Names names = Read(program.Link().Window().Window());
  ExpectNames(names, {{"LTrateTB(0)", "Probes per second:"},
                      {"LTsizeTB(0)", "Probe size (bytes):"},
                      {"LTcountTB(0)", "Count (0 = until stopped):"},
                      {"LTtimeoutTB(0)", "Timeout (ms):"},
                      {"LTstartCMD(0)", "Start"},
                      {"LTstopCMD(0)", "Stop"},
                      {"LTcopyCMD(0)", "Copy"},
                      {"LTsaveCMD(0)", QString::fromUtf8("Save\u2026")},
                      {"LTplot(0)", "Round trip and loss over the test"}});
  // The figures read line by line, each with its name.
  EXPECT_TRUE(names.at("LTcountsLbl(0)").startsWith("Sent        0\nReceived    0\n"))
      << names.at("LTcountsLbl(0)").toStdString();
}

// The set editor reuses the labels and boxes the system setup had: the names follow.
TEST_F(AccessibilityTest, TheSetEditorAfterTheSetupNamesItsBoxesAnew) {
  program.App().OpenSystemSetup();
  Read(Editor());
  Editor().RequestClose();
  program.SetPicker().OpenSetPicker();
  program.SetPicker().LB().SetListIndex(0);
  program.SetPicker().PickerCommand("Edit");
  ASSERT_EQ(Editor().Caption(), "Editing Set Label Alpha:");
  ExpectNames(Read(Editor()), {{"EditTB(0)", "Label"},
                               {"EditTB(1)", "Data"},
                               {"ActCMD(0)", "Save"},
                               {"ActCMD(1)", "Quit"},
                               {"ActCMD(2)", "Delete"}});
}

TEST_F(AccessibilityTest, AGivenNameWinsAndTheCaptionsFollowTheModel) {
  forms::Form& main = Main();
  MainWindow& window = program.App().Main();
  QWidget* box = view.WidgetOf(window.TXtb());
  QWidget* button = view.WidgetOf(window.TXcmd());
  window.TXtb().SetAccessibleName("Data to send");
  EXPECT_EQ(box->accessibleName(), "Data to send");
  window.TXcmd().SetCaption("&Send now");
  EXPECT_EQ(button->accessibleName(), "Send now");
  EXPECT_EQ(box->accessibleName(), "Data to send");
  window.TXtb().SetAccessibleName("");
  EXPECT_EQ(box->accessibleName(), "Send now");
  EXPECT_EQ(Read(main).at("TXtb(0)"), "Send now");
}

}  // namespace
}  // namespace app

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
