// The X11 desktop on a real (virtual) X server: windows of other processes are walked in stacking
// order, their titles read, and the one titled exactly "Pellow" is found and activated.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model_form_child.h"
#include "platform/desktop/system_desktop.h"
#include "platform/desktop/x11_desktop.h"
#include "platform/qt/frame_probe.h"
#include "x_session.h"

// Last: the X headers define macros (None, Bool, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace desktop {
namespace {

using testing::ChildProcess;

// --- Children ----------------------------------------------------------------------------------

// A bare X window with the title in both title properties (or only the old Latin-1 one).
int RunX11Window(const std::string& title, bool latin1Only) {
  alarm(120);  // never outlives a lost parent for long
  Display* d = XOpenDisplay(nullptr);
  // The child ends without printing a line, which the waiting test sees as an empty first line and
  // reports as a failure.
  if (d == nullptr) return 2;
  const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
  XStoreName(d, w, title.c_str());
  if (!latin1Only) {
    // XStoreName sets only the old WM_NAME. This adds the UTF-8 title that newer programs set
    // beside it.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  }
  // The events must be selected before the window is mapped, or its MapNotify could be missed and
  // the loop below would wait for ever.
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  for (XEvent e; XNextEvent(d, &e) == 0 && e.type != MapNotify;) {
  }
  // The window id is printed only after the window is mapped, so a test that has read the line can
  // rely on the window being on the screen.
  std::printf("%lu\n", static_cast<unsigned long>(w));
  // Output to a pipe is held back in a buffer, and the program does not end here, so without this
  // the parent would wait for the line in vain.
  std::fflush(stdout);
  // The server destroys a client's windows when its connection closes, so the process has to stay
  // alive to keep the window.
  for (XEvent e; XNextEvent(d, &e) == 0;) {
  }
  return 0;
}

// --- The walk as the single-instance guard makes it ----------------------------------------------

struct Seen {
  std::vector<std::string> titles;
  HWND match = 0;
};

Seen Walk(Desktop& desktop, const std::string& name) {
  Seen seen;
  // Handle 0 with GW_HWNDFIRST asks for the topmost window. Each further step goes one down the
  // stack until 0 marks its end.
  for (HWND w = desktop.GetWindow(0, GW_HWNDFIRST); w != 0; w = desktop.GetWindow(w, GW_HWNDNEXT)) {
    const int length = desktop.GetWindowTextLengthA(w);
    // One byte more than the length, for the closing NUL that GetWindowTextA writes and counts as
    // part of the buffer size. The resize below removes it again and turns a negative result into
    // an empty title.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    const int copied = desktop.GetWindowTextA(w, buffer.data(), length + 1);
    buffer.resize(static_cast<size_t>(std::max(copied, 0)));
    seen.titles.push_back(buffer);
    // The comparison is exact, blanks and letter case included. The first hit is kept, so of
    // several equal titles the topmost window wins.
    if (copied > 0 && buffer == name && seen.match == 0) seen.match = w;
  }
  return seen;
}

// Making the window topmost for a moment raises it above the others, and the last call takes that
// state away again so that it does not stay on top for good. With SWP_NOMOVE and SWP_NOSIZE the
// zeros for place and size are ignored.
void Activate(Desktop& desktop, HWND w) {
  desktop.ShowWindowAsync(w, SW_RESTORE);
  desktop.SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  desktop.SetForegroundWindow(w);
  desktop.SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool Contains(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

class X11DesktopTest : public ::testing::Test {
 protected:
  // googletest runs this once for each suite, and the iconic tests derived from this class are a
  // suite of their own. An empty problem_ means that the server is up.
  static void SetUpTestSuite() {
    problem_ = testing::StartXServer();
    // A server that resets when its last client leaves (as one from xvfb-run does) would refuse
    // connections for a moment between tests; this connection keeps it from ever being idle.
    if (problem_.empty()) keeper_ = XOpenDisplay(nullptr);
  }
  static void TearDownTestSuite() {
    if (keeper_ != nullptr) XCloseDisplay(keeper_);
    keeper_ = nullptr;
    testing::StopXServer();
  }
  void SetUp() override {
    if (!problem_.empty()) {
      // A machine without Xvfb skips these tests. Where Xvfb is present, a server that does not
      // start is a failure, so that a broken set-up cannot pass as a skip.
      if (!testing::HasXvfb()) GTEST_SKIP() << problem_;
      FAIL() << problem_;
    }
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp has stopped early, and then there is no connection to close.
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  ::Window Focused() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  ::Window TopOfStack() {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    // XQueryTree lists the children from bottom to top, so the last is the uppermost. The list
    // belongs to the caller and must be given back with XFree.
    const ::Window top = count > 0 ? children[count - 1] : 0;
    if (children != nullptr) XFree(children);
    return top;
  }
  static HWND Handle(const std::string& line) { return static_cast<HWND>(std::stoul(line)); }

  static inline std::string problem_;
  static inline Display* keeper_ = nullptr;
  Display* display_ = nullptr;
};

TEST_F(X11DesktopTest, AnotherProcesssWindowTitledExactlyPellowIsFoundAndActivated) {
  ChildProcess exact({"--x11-window", "Pellow"});
  ChildProcess blank({"--x11-window", "Pellow "});
  ChildProcess lower({"--x11-window", "pellow"});
  ChildProcess upper({"--x11-window", "PELLOW"});
  ChildProcess client({"--x11-window", "Pellow Client"});
  const std::string exactLine = exact.FirstLine(20000);
  // The five windows may come up in any sequence. Waiting for all of them before the next child is
  // started is what guarantees that "xterm" lies above them.
  for (ChildProcess* c : {&blank, &lower, &upper, &client})
    ASSERT_FALSE(c->FirstLine(20000).empty());
  ASSERT_FALSE(exactLine.empty());
  ChildProcess later({"--x11-window", "xterm"});  // stacked above the rest
  ASSERT_FALSE(later.FirstLine(20000).empty());

  auto desktop = OpenSystemDesktop();
  const Seen seen = Walk(*desktop, "Pellow");
  EXPECT_EQ(seen.match, Handle(exactLine));
  for (const char* near : {"Pellow ", "pellow", "PELLOW", "Pellow Client"}) {
    EXPECT_TRUE(Contains(seen.titles, near)) << "the walk read '" << near << "' and passed it by";
  }
  EXPECT_EQ(seen.titles.front(), "xterm") << "the walk starts at the top of the stack";

  ASSERT_NE(seen.match, 0u);
  Activate(*desktop, seen.match);
  XSync(display_, False);
  EXPECT_EQ(Focused(), static_cast<::Window>(seen.match));
  EXPECT_EQ(TopOfStack(), static_cast<::Window>(seen.match));
  // A second walk over the same desktop object must see the new order, so the stack has to be read
  // anew each time.
  EXPECT_EQ(Walk(*desktop, "Pellow").titles.front(), "Pellow");
}

TEST_F(X11DesktopTest, ARunningCopysModelFormShowsInARealWindowAndIsFound) {
  ChildProcess copy({"--model-form", "Pellow"});
  const std::string line = copy.FirstLine(30000);
  ASSERT_FALSE(line.empty());
  // The child prints the window id, a blank and the name of the Qt platform in use. "xcb" is Qt's
  // X11 platform.
  const HWND handle = Handle(line.substr(0, line.find(' ')));
  EXPECT_EQ(line.substr(line.find(' ') + 1), "xcb") << "an X display makes the view use X11";

  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display_, static_cast<::Window>(handle), &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable);
  // A twip is 1/1440 inch, so 5865 of them are about 391 pixels at 96 dpi. The limit of 300 leaves
  // room for another resolution.
  EXPECT_GT(attributes.width, 300) << "5865 twips of client area";

  auto desktop = X11Desktop::Open();
  ASSERT_NE(desktop, nullptr);
  const Seen seen = Walk(*desktop, "Pellow");
  EXPECT_EQ(seen.match, handle);
  Activate(*desktop, seen.match);
  XSync(display_, False);
  EXPECT_EQ(Focused(), static_cast<::Window>(handle));
}

// The program's desktop works over the toolkit's own connection: the walk finds and activates
// the copy as over a connection of its own, and the connection outlives the desktop.
TEST_F(X11DesktopTest, ADesktopOverABorrowedConnectionFindsTheCopyAndLeavesItOpen) {
  ChildProcess exact({"--x11-window", "Pellow"});
  const std::string line = exact.FirstLine(20000);
  ASSERT_FALSE(line.empty());
  Display* shared = XOpenDisplay(nullptr);
  ASSERT_NE(shared, nullptr);
  {
    auto desktop = OpenSystemDesktop(shared);
    const Seen seen = Walk(*desktop, "Pellow");
    EXPECT_EQ(seen.match, Handle(line));
    ASSERT_NE(seen.match, 0u);
    Activate(*desktop, seen.match);
    XSync(shared, False);
    EXPECT_EQ(Focused(), static_cast<::Window>(seen.match));
  }
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  EXPECT_NE(XQueryTree(shared, DefaultRootWindow(shared), &root, &parent, &children, &count), 0)
      << "the borrowed connection is still open";
  if (children != nullptr) XFree(children);
  XCloseDisplay(shared);
}

TEST_F(X11DesktopTest, TitlesAreReadFromTheOldLatin1PropertyToo) {
  ChildProcess old({"--x11-window-latin1", "Pellow \xe9t\xe9"});
  const std::string line = old.FirstLine(20000);
  ASSERT_FALSE(line.empty());
  auto desktop = X11Desktop::Open();
  EXPECT_EQ(desktop->Title(Handle(line)), "Pellow \xe9t\xe9");
  // Six letters, a blank and three more make ten. In Latin-1 each é is one byte, where UTF-8 would
  // need two and give twelve.
  EXPECT_EQ(desktop->GetWindowTextLengthA(Handle(line)), 10);
  char small[5];
  // A buffer of five holds four characters and the closing NUL. The result counts the characters
  // without the NUL.
  EXPECT_EQ(desktop->GetWindowTextA(Handle(line), small, 5), 4);
  EXPECT_STREQ(small, "Pell");
  // A window can close between being listed and being asked. X answers with an error whose default
  // handler ends the process, so the desktop has to deal with it to return an empty title.
  EXPECT_EQ(desktop->Title(0x7fffffff), "") << "a window that does not exist has no title";
}

// A manager without the EWMH lists frames each window in one of its own; the walk names the
// framed client window, which carries the title.
TEST_F(X11DesktopTest, UnderAFramingManagerWithoutStackingListTheWalkTakesTheClients) {
  Display* d = display_;
  const ::Window root = DefaultRootWindow(d);
  // WM_STATE is what a manager puts on the windows it looks after, and here it tells the client
  // from the frame around it.
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  const ::Window frame = XCreateSimpleWindow(d, root, 0, 0, 220, 140, 0, 0, 0);
  const ::Window client = XCreateSimpleWindow(d, frame, 10, 30, 200, 100, 0, 0, 0);
  XStoreName(d, client, "Pellow");
  // Xlib takes data of format 32 as an array of long, even where a long has 64 bits. An array of
  // 32-bit integers would be misread. The values mean the normal state and no icon window.
  const long normalState[2] = {1, 0};
  XChangeProperty(d, client, wmState, wmState, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(normalState), 2);
  // A child is not viewable until its parent is mapped, so the client appears together with its
  // frame.
  XMapWindow(d, client);
  XMapRaised(d, frame);
  XSync(d, False);

  auto desktop = X11Desktop::Open();
  const Seen seen = Walk(*desktop, "Pellow");
  EXPECT_EQ(seen.match, static_cast<HWND>(client));
  Activate(*desktop, seen.match);
  XSync(d, False);
  EXPECT_EQ(Focused(), client);
  // Destroying the frame destroys the client inside it as well, so nothing is left for the next
  // test's walk.
  XDestroyWindow(d, frame);
  XSync(d, False);
}

// The test plays a window manager that keeps the EWMH properties: the walk takes its stacking
// list and activation goes through the manager's messages.
TEST_F(X11DesktopTest, WithAManagerTheWalkFollowsItsStackingListAndAsksItToActivate) {
  Display* d = display_;
  const ::Window root = DefaultRootWindow(d);
  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  auto make = [&](const char* title) {
    // These windows are never mapped. The walk has to find them through the manager's list and not
    // by what is on the screen.
    const ::Window w = XCreateSimpleWindow(d, root, 0, 0, 50, 50, 0, 0, 0);
    XStoreName(d, w, title);
    return w;
  };
  const ::Window check = make("manager");
  const ::Window bottom = make("Pellow");
  const ::Window top = make("Other");
  make("Pellow");  // not managed: not in the list, so not walked
  // The EWMH asks for this property twice, on the root and on the window it names, each pointing
  // to that window. The pair proves that the manager is alive, since a value left on the root
  // alone could be stale.
  XChangeProperty(d, check, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XChangeProperty(d, root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  // The list runs from bottom to top and the walk from top to bottom, so "Other" has to come out
  // first.
  const ::Window stacking[] = {bottom, top};
  XChangeProperty(d, root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(stacking), 2);
  const Atom supported[] = {atom("_NET_ACTIVE_WINDOW"), atom("_NET_WM_STATE")};
  XChangeProperty(d, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 2);
  // Requests to a manager are sent to the root window. The test gets them only if it has selected
  // these events before Activate runs.
  XSelectInput(d, root, SubstructureNotifyMask);
  // The desktop object reads the properties over a connection of its own, so they must have
  // reached the server before it is opened.
  XSync(d, False);

  auto desktop = X11Desktop::Open();
  const Seen seen = Walk(*desktop, "Pellow");
  EXPECT_EQ(seen.titles, (std::vector<std::string>{"Other", "Pellow"}));
  EXPECT_EQ(seen.match, static_cast<HWND>(bottom));
  Activate(*desktop, seen.match);

  std::vector<std::string> messages;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // XNextEvent would block if a message never came. Asking XPending first, with a limit of five
  // seconds, turns a missing message into a failed comparison instead.
  while (messages.size() < 4 && std::chrono::steady_clock::now() < until) {
    if (XPending(d) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    if (e.type != ClientMessage || e.xclient.window != bottom) continue;
    char* name = XGetAtomName(d, e.xclient.message_type);
    std::string text = name;
    XFree(name);
    // The first value is 1 to add a state and 0 to remove it, and the second is the atom of the
    // state. Both go into the text so that the whole exchange can be compared at once.
    if (text == "_NET_WM_STATE") {
      char* state = XGetAtomName(d, static_cast<Atom>(e.xclient.data.l[1]));
      text += std::string(e.xclient.data.l[0] == 1 ? " add " : " remove ") + state;
      XFree(state);
    }
    messages.push_back(text);
  }
  // One message for each step of Activate, in its order: restoring removes the hidden state,
  // topmost adds the above state, then comes the activation, and the above state is removed last.
  EXPECT_EQ(messages,
            (std::vector<std::string>{"_NET_WM_STATE remove _NET_WM_STATE_HIDDEN",
                                      "_NET_WM_STATE add _NET_WM_STATE_ABOVE", "_NET_ACTIVE_WINDOW",
                                      "_NET_WM_STATE remove _NET_WM_STATE_ABOVE"}));
  // The root window outlives the test on the shared server. Properties left on it would make later
  // tests believe that a manager is running.
  for (const char* p :
       {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST_STACKING", "_NET_SUPPORTED"}) {
    XDeleteProperty(d, root, atom(p));
  }
  XSync(d, False);
}

struct IconicCase {
  const char* name;
  long wmState;       // 0: no WM_STATE property; else its state (1 normal, 3 iconic)
  bool hiddenByEwmh;  // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN
  bool withManager;   // an EWMH manager announces itself on the root
  bool iconic;
};

class X11IconicTest : public X11DesktopTest, public ::testing::WithParamInterface<IconicCase> {};

// The guard restores only a minimised copy: what the manager says of the window decides.
TEST_P(X11IconicTest, AWindowIsMinimisedOnlyAsItsManagerTellsIt) {
  Display* d = display_;
  const ::Window root = DefaultRootWindow(d);
  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  // The window is never mapped, in any row. Being off the screen must not by itself count as
  // minimised, as the row without manager and state shows.
  const ::Window w = XCreateSimpleWindow(d, root, 0, 0, 50, 50, 0, 0, 0);
  const ::Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  if (GetParam().wmState != 0) {
    const long state[2] = {GetParam().wmState, 0};
    XChangeProperty(d, w, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
  }
  if (GetParam().hiddenByEwmh) {
    // The hidden state is second in the list, so looking at the first atom alone would miss it.
    const Atom states[] = {atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_HIDDEN")};
    XChangeProperty(d, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 2);
  }
  if (GetParam().withManager) {
    for (const ::Window on : {check, root}) {
      XChangeProperty(d, on, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&check), 1);
    }
  }
  XSync(d, False);

  auto desktop = X11Desktop::Open();
  EXPECT_EQ(desktop->IsIconic(static_cast<HWND>(w)), GetParam().iconic);
  EXPECT_FALSE(desktop->IsIconic(0));
  EXPECT_FALSE(desktop->IsIconic(0x7fffffff)) << "a window that does not exist";
  // Without this the manager would still seem present for the rows that follow, and
  // NoManagerStaleHidden depends on there being none.
  XDeleteProperty(d, root, atom("_NET_SUPPORTING_WM_CHECK"));
  XDestroyWindow(d, check);
  XDestroyWindow(d, w);
  XSync(d, False);
}

// WM_STATE decides wherever it is set: 3 is iconic even without a manager, and 1 is not iconic
// even with the hidden state present. Only without it does the hidden state count, and then only
// while a manager is there to keep it true.
INSTANTIATE_TEST_SUITE_P(
    Rows, X11IconicTest,
    ::testing::Values(IconicCase{"NoManagerNoState", 0, false, false, false},
                      IconicCase{"NoManagerStaleHidden", 0, true, false, false},
                      IconicCase{"Normal", 1, false, true, false},
                      IconicCase{"Iconic", 3, false, true, true},
                      IconicCase{"IconicWithoutEwmh", 3, false, false, true},
                      IconicCase{"HiddenWithoutWmState", 0, true, true, true},
                      IconicCase{"WmStateOutranksHidden", 1, true, true, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Before the program's first window shows, the view asks the manager what frame it will add, so
// that outer measures applied at load time hold once the window is framed.
TEST_F(X11DesktopTest, TheFrameAManagerWillAddIsLearntBeforeAnyWindowShows) {
  Display* d = display_;
  const ::Window root = DefaultRootWindow(d);
  // The view looks for the manager on its own connection (shared), and needs none of the probe's.
  Display* shared = XOpenDisplay(nullptr);
  ASSERT_NE(shared, nullptr);
  for (Display* on : {static_cast<Display*>(nullptr), shared}) {
    const auto none = qtview::ProbeX11Frame(100, on);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, qtview::FrameEdges{}) << "without a manager nothing surrounds a window";
  }

  const ::Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom checkAtom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(d, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XChangeProperty(d, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);
  for (const auto& [answer, on] : {std::pair<bool, Display*>{true, nullptr},
                                   {false, nullptr},
                                   {true, shared},
                                   {false, shared}}) {
    std::optional<qtview::FrameEdges> probed;
    std::thread probe(
        [&, answer = answer, on = on] { probed = qtview::ProbeX11Frame(answer ? 5000 : 200, on); });
    const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool asked = false;
    while (!asked && std::chrono::steady_clock::now() < until) {
      if (XPending(d) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != ClientMessage || e.xclient.message_type != request) continue;
      asked = true;
      if (!answer) continue;
      const unsigned long extents[4] = {4, 3, 28, 6};  // left, right, top, bottom
      XChangeProperty(d, e.xclient.window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL,
                      32, PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
      XFlush(d);
    }
    probe.join();
    EXPECT_TRUE(asked);
    if (answer) {
      ASSERT_TRUE(probed.has_value());
      EXPECT_EQ(*probed, (qtview::FrameEdges{4, 28, 3, 6})) << "left, top, right, bottom";
    } else {
      EXPECT_FALSE(probed.has_value()) << "a manager that does not answer leaves the frame unknown";
    }
  }
  XDeleteProperty(d, root, checkAtom);
  XSync(d, False);
  XCloseDisplay(shared);
}

TEST(SystemProcessControl, EndsTheProcessAtOnceWithoutRunningExitHandlers) {
  // The statement runs in a child process, which must end with code 0 and an empty error output.
  // The exit handler or a return from EndProcessNow would each write a text there and break the
  // match.
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler ran", stderr); });
        SystemProcessControl()->EndProcessNow();
        std::fputs("went on", stderr);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace desktop

int main(int argc, char** argv) {
  // The tests start this same binary again as their child processes. These arguments are looked at
  // before googletest is set up, so a child opens its window and never runs any tests itself.
  if (argc >= 3 && std::string(argv[1]) == "--x11-window")
    return desktop::RunX11Window(argv[2], false);
  if (argc >= 3 && std::string(argv[1]) == "--x11-window-latin1") {
    return desktop::RunX11Window(argv[2], true);
  }
  if (argc >= 3 && std::string(argv[1]) == "--model-form") {
    return desktop::testing::RunModelForm(argv[0], argv[2]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
