// The main window through the real Qt view on the offscreen platform, its timer driven by Qt's
// event loop: what arrives is shown as plain text, a bind failure is shown in the receive panel,
// this host's lookup answers through the event loop, and the close box shuts the program down.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/application.h"
#include "platform/desktop/fake_desktop.h"
#include "platform/qt/qt_view.h"
#include "support/app_copy.h"
#include "support/loopback_peer.h"

namespace app {
namespace {

using testing_support::LoopbackPeer;

struct QtCopy {
  qtview::QtView view;
  winsock::Winsock sockets;
  desktop::FakeDesktop desk;
  desktop::RecordingProcessControl process;
  testing_support::FixedClock clock;
  testing_support::TempFolder folder;
  Application app{ApplicationServices{view.System(), sockets, desk, process, clock,
                                      text::RegionalSettings::UsEnglish(), folder.Path()}};

  explicit QtCopy(int serverPort) {
    testing_support::TempFolder::WriteBytes(folder.Path("SD.dat"),
                                            testing_support::ServerFile(serverPort, 10));
  }
  QLabel* Label(forms::Label& label) { return qobject_cast<QLabel*>(view.WidgetOf(label)); }
  QWidget* Window() { return view.WidgetOf(app.Main().Window()); }
};

TEST(MainWindowQtTest, ReceivedBytesShowAsPlainText) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  QtCopy copy(port);
  ASSERT_TRUE(copy.app.Start());
  ASSERT_NE(copy.Window(), nullptr);
  EXPECT_TRUE(copy.Window()->isVisible());
  EXPECT_EQ(copy.Window()->windowTitle(), QString("Pellow Server"));

  LoopbackPeer peer;
  const std::string bytes = std::string("<b>bold</b> &lt;\0\x01\xE9", 19);
  ASSERT_TRUE(peer.SendTo(static_cast<winsock::u_short>(port), bytes));
  EXPECT_TRUE(QTest::qWaitFor([&] { return copy.app.Main().RxCount() > 0; }, 5000));
  EXPECT_EQ(copy.app.Main().RXlbl().Caption(), bytes);
  QLabel* shown = copy.Label(copy.app.Main().RXlbl());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->textFormat(), Qt::PlainText);
  EXPECT_TRUE(shown->text().startsWith(QString("<b>bold</b> &lt;"))) << shown->text().toStdString();
  EXPECT_TRUE(shown->text().contains(QChar(0x00E9)));
  EXPECT_EQ(copy.Label(copy.app.Main().EClbl())->text(), QString(" 1"));
}

TEST(MainWindowQtTest, BindFailureShowsInTheReceivePanelAndTheCloseBoxEnds) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  QtCopy first(port);
  ASSERT_TRUE(first.app.Start());
  QtCopy second(port);
  ASSERT_TRUE(second.app.Start());
  EXPECT_EQ(second.Window()->windowTitle(), QString("Pellow"));
  const QString shown = second.Label(second.app.Main().RXlbl())->text();
  EXPECT_TRUE(shown.startsWith("UDP Host Socket Failed to Bind:")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("Address already in use.")) << shown.toStdString();

  second.Window()->close();
  EXPECT_EQ(second.process.TimesEnded(), 1);
  EXPECT_EQ(first.process.TimesEnded(), 0);
}

// The lookup's answer comes in through Qt's event loop: the window is up with the panel saying
// the lookup runs, and the label shows the answer once it is there.
TEST(MainWindowQtTest, ThePanelShowsTheLookupsAnswerWhenItArrives) {
  const int port = testing_support::FreeServerPort();
  ASSERT_NE(port, 0);
  QtCopy copy(port);
  winsock::WSADATA data{};
  copy.sockets.WSAStartup(257, &data);
  winsock::FaultPlan plan;
  plan.hostAddresses[testing_support::LocalName(copy.sockets)] = {winsock::inet_addr("10.7.7.7")};
  plan.lookupsAnswerAfter = std::chrono::milliseconds(100);
  copy.sockets.WSACleanup();
  copy.sockets.SetFaults(plan);
  ASSERT_TRUE(copy.app.Start());
  EXPECT_TRUE(copy.Window()->isVisible());
  EXPECT_EQ(copy.Window()->windowTitle(), QString("Pellow Server"));
  QLabel* panel = copy.Label(copy.app.Main().ParmLbl());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->text().split('\n').value(1),
            QString::fromUtf8("This IP: Looking up this host\u2026"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !copy.app.Endpoint().ThisIpPending(); }, 5000));
  EXPECT_EQ(panel->text().split('\n').value(1), QString("This IP: 10.7.7.7"));
}

}  // namespace
}  // namespace app

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
