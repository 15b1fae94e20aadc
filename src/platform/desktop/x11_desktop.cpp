#include "platform/desktop/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "platform/text/ansi.h"

namespace desktop {

struct X11Desktop::Connection {
  Display* display = nullptr;
  bool owned = true;  // closed with the desktop
  ::Window root = 0;
  Atom clientListStacking = 0, supportingWmCheck = 0, supported = 0, activeWindow = 0;
  Atom wmName = 0, utf8String = 0, wmState = 0, netWmState = 0, stateAbove = 0, stateHidden = 0;
  ~Connection() {
    if (display != nullptr && owned) XCloseDisplay(display);
  }
};

namespace {

// Xlib reports errors (a window that went away during the walk, say) through one process-wide
// handler without a user pointer, so the trap keeps its flag where that handler can reach it.
// Only the calls inside a trap run with this handler; the previous one comes back after them.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    // Errors of earlier requests arrive here, under the previous handler, so they are not blamed
    // on the calls inside the trap.
    XSync(display_, False);
    caught_ = false;
    previous_ = XSetErrorHandler(&ErrorTrap::Catch);
  }
  ~ErrorTrap() {
    // Requests are buffered and their errors come later. Without this sync an error could arrive
    // after the previous handler is back, and Xlib's default handler exits the process.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  bool Failed() {
    // Waits for the server, so the answer covers every request made so far. The flag is not reset:
    // once failed, the trap stays failed.
    XSync(display_, False);
    return caught_;
  }

 private:
  static int Catch(Display*, XErrorEvent*) {
    caught_ = true;
    return 0;
  }
  // One flag serves all traps. A trap opened inside another would wipe what the outer one had
  // caught, so hold one at a time.
  static inline bool caught_ = false;
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// A whole property as 8- or 32-bit items; nothing when absent or of another type.
template <class T>
std::optional<std::vector<T>> ReadProperty(Display* display, ::Window window, Atom property,
                                           Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so this asks for up to 4 MiB.
  if (XGetWindowProperty(display, window, property, 0, 1L << 20, False, type, &actualType, &format,
                         &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::vector<T>> result;
  // An absent property reports type None and a mismatched one its real type, so both give no
  // result. A property that is present without items gives an empty vector, so callers that use
  // front() must test for that as well.
  if (data != nullptr && actualType == type) {
    result.emplace();
    for (unsigned long i = 0; i < count; ++i) {
      // Xlib hands 32-bit items out as longs.
      if (format == 32)
        result->push_back(static_cast<T>(reinterpret_cast<unsigned long*>(data)[i]));
      if (format == 8) result->push_back(static_cast<T>(data[i]));
    }
  }
  if (data != nullptr) XFree(data);
  return result;
}

std::string Latin1ToAnsi(const unsigned char* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    // Latin-1 bytes equal the first 256 Unicode code points, so each goes in unchanged; one
    // without an ANSI byte becomes "?".
    const auto byte = text::UnicodeToAnsi(bytes[i]);
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

}  // namespace

std::unique_ptr<X11Desktop> X11Desktop::Open(const char* displayName) {
  Display* d = XOpenDisplay(displayName);
  if (d == nullptr) return nullptr;
  auto x = std::make_unique<Connection>();
  x->display = d;
  return Over(std::move(x));
}

std::unique_ptr<X11Desktop> X11Desktop::Borrow(_XDisplay* display) {
  if (display == nullptr) return nullptr;
  auto x = std::make_unique<Connection>();
  x->display = display;
  x->owned = false;
  return Over(std::move(x));
}

std::unique_ptr<X11Desktop> X11Desktop::Over(std::unique_ptr<Connection> x) {
  Display* d = x->display;
  x->root = DefaultRootWindow(d);
  // All in one round trip rather than one each.
  const char* names[] = {"_NET_CLIENT_LIST_STACKING",
                         "_NET_SUPPORTING_WM_CHECK",
                         "_NET_SUPPORTED",
                         "_NET_ACTIVE_WINDOW",
                         "_NET_WM_NAME",
                         "UTF8_STRING",
                         "WM_STATE",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_ABOVE",
                         "_NET_WM_STATE_HIDDEN"};
  Atom* atoms[] = {&x->clientListStacking,
                   &x->supportingWmCheck,
                   &x->supported,
                   &x->activeWindow,
                   &x->wmName,
                   &x->utf8String,
                   &x->wmState,
                   &x->netWmState,
                   &x->stateAbove,
                   &x->stateHidden};
  constexpr int kCount = static_cast<int>(std::size(names));
  Atom found[kCount] = {};
  XInternAtoms(d, const_cast<char**>(names), kCount, False, found);
  for (int i = 0; i < kCount; ++i) *atoms[i] = found[i];
  return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(x)));
}

X11Desktop::X11Desktop(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {}

// Must stand where Connection is complete, or the unique_ptr could not delete it.
X11Desktop::~X11Desktop() = default;

namespace {

// An EWMH window manager is running when the root names a check window that names itself.
bool HasEwmhManager(Display* display, ::Window root, Atom check) {
  const auto fromRoot = ReadProperty<::Window>(display, root, check, XA_WINDOW);
  if (!fromRoot || fromRoot->empty()) return false;
  // A manager that died can leave its property on the root. The second read finds that out, and
  // may raise an X error if the check window is gone, so callers need an ErrorTrap.
  const auto fromChild = ReadProperty<::Window>(display, fromRoot->front(), check, XA_WINDOW);
  return fromChild && !fromChild->empty() && fromChild->front() == fromRoot->front();
}

bool Supports(Display* display, ::Window root, Atom supported, Atom feature) {
  const auto list = ReadProperty<Atom>(display, root, supported, XA_ATOM);
  return list && std::find(list->begin(), list->end(), feature) != list->end();
}

// The window that carries WM_STATE at or below `window` (a manager's frame holds its client).
std::optional<::Window> ClientBelow(Display* display, ::Window window, Atom wmState, int depth) {
  // WM_STATE has itself as its type, so the atom is passed twice. Its presence is enough here; the
  // value is not looked at.
  if (ReadProperty<long>(display, window, wmState, wmState)) return window;
  if (depth == 0) return std::nullopt;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<::Window> found;
  // XQueryTree lists children bottom to top, so counting down tries the topmost first. The test
  // comes before the decrement: a count of 3 visits 2, 1, 0 and stops without wrapping.
  for (unsigned i = count; i-- > 0 && !found;)
    found = ClientBelow(display, children[i], wmState, depth - 1);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::vector<HWND> X11Desktop::TopLevelWindows() {
  Display* d = x_->display;
  ErrorTrap trap(d);
  std::vector<HWND> windows;
  // A manager that lacks the stacking list falls through to the root's children below.
  if (HasEwmhManager(d, x_->root, x_->supportingWmCheck)) {
    if (auto list = ReadProperty<::Window>(d, x_->root, x_->clientListStacking, XA_WINDOW)) {
      // The list runs from the bottom of the stack to the top.
      for (auto it = list->rbegin(); it != list->rend(); ++it) windows.push_back(*it);
      return windows;
    }
  }
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, x_->root, &root, &parent, &children, &count)) return windows;
  for (unsigned i = count; i-- > 0;) {
    // Without a manager nothing carries WM_STATE and each child of the root is a window itself.
    windows.push_back(ClientBelow(d, children[i], x_->wmState, 2).value_or(children[i]));
  }
  if (children != nullptr) XFree(children);
  return windows;
}

HWND X11Desktop::GetWindow(HWND window, unsigned command) {
  if (command == GW_HWNDFIRST) {
    // One snapshot serves the whole walk, so restacking meanwhile neither skips nor repeats a
    // window. With A, B, C in it, the next after B is C and after C is 0.
    walk_ = TopLevelWindows();
    return walk_.empty() ? 0 : walk_.front();
  }
  if (command != GW_HWNDNEXT) return 0;
  auto it = std::find(walk_.begin(), walk_.end(), window);
  // The window is not in the snapshot, perhaps because no walk was started: take the order afresh
  // and look once more.
  if (it == walk_.end()) {
    walk_ = TopLevelWindows();
    it = std::find(walk_.begin(), walk_.end(), window);
  }
  if (it == walk_.end() || it + 1 == walk_.end()) return 0;
  return *(it + 1);
}

std::string X11Desktop::Title(HWND window) {
  if (window == 0) return {};
  Display* d = x_->display;
  ErrorTrap trap(d);
  const auto w = static_cast<::Window>(window);
  // A UTF-8 name that is present but empty still counts as the title; WM_NAME is read only when
  // the property is missing or the read failed.
  if (auto utf8 = ReadProperty<char>(d, w, x_->wmName, x_->utf8String); utf8 && !trap.Failed()) {
    return text::Utf8ToAnsi(std::string_view(utf8->data(), utf8->size()));
  }
  XTextProperty property{};
  if (!XGetWMName(d, w, &property) || trap.Failed() || property.value == nullptr) return {};
  std::string title;
  // The STRING encoding is Latin-1; other encodings, such as compound text, go through Xlib's
  // converter.
  if (property.encoding == XA_STRING && property.format == 8) {
    title = Latin1ToAnsi(property.value, property.nitems);
  } else {
    char** list = nullptr;
    int count = 0;
    // Negative results are errors, while a positive one counts characters that could not be
    // converted, so a partly converted title is still used.
    if (Xutf8TextPropertyToTextList(d, &property, &list, &count) >= Success && list != nullptr) {
      if (count > 0 && list[0] != nullptr) title = text::Utf8ToAnsi(list[0]);
      XFreeStringList(list);
    }
  }
  XFree(property.value);
  return title;
}

// Reads the title from the server each time, so it may change before GetWindowTextA reads it
// again; that method cuts to the buffer it is given.
int X11Desktop::GetWindowTextLengthA(HWND window) { return static_cast<int>(Title(window).size()); }

int X11Desktop::GetWindowTextA(HWND window, char* buffer, int maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  const std::string title = Title(window);
  const int count = std::min(static_cast<int>(title.size()), maxCount - 1);
  std::memcpy(buffer, title.data(), static_cast<size_t>(count));
  buffer[count] = '\0';
  return count;
}

namespace {

// The two masks deliver the message to the window manager, which listens for them on the root.
// What the four values mean depends on the message type; the fifth stays 0. Sending without an X
// error does not show that the manager acted on it.
void SendToRoot(Display* d, ::Window root, ::Window window, Atom type, long a, long b, long c,
                long e) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = a;
  event.xclient.data.l[1] = b;
  event.xclient.data.l[2] = c;
  event.xclient.data.l[3] = e;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourcePager = 2;  // a request the manager honours without focus-stealing checks

}  // namespace

bool X11Desktop::IsIconic(HWND window) {
  if (window == 0) return false;
  Display* d = x_->display;
  ErrorTrap trap(d);
  const auto w = static_cast<::Window>(window);
  const auto state = ReadProperty<long>(d, w, x_->wmState, x_->wmState);
  if (trap.Failed()) return false;
  // WM_STATE decides whenever it has a value; the hidden state is consulted only without one.
  if (state && !state->empty()) return state->front() == IconicState;
  if (!HasEwmhManager(d, x_->root, x_->supportingWmCheck)) return false;
  const auto netState = ReadProperty<Atom>(d, w, x_->netWmState, XA_ATOM);
  return !trap.Failed() && netState &&
         std::find(netState->begin(), netState->end(), x_->stateHidden) != netState->end();
}

// Any command but SW_RESTORE sends nothing and returns true for a non-zero handle.
bool X11Desktop::ShowWindowAsync(HWND window, int command) {
  if (window == 0) return false;
  Display* d = x_->display;
  ErrorTrap trap(d);
  if (command == SW_RESTORE) {
    // Mapping an iconic (or withdrawn) window brings it back to the normal state (ICCCM 4.1.4).
    XMapWindow(d, static_cast<::Window>(window));
    if (HasEwmhManager(d, x_->root, x_->supportingWmCheck)) {
      // The 0 means no second state to change, and the 1 marks the request as coming from an
      // ordinary application.
      SendToRoot(d, x_->root, static_cast<::Window>(window), x_->netWmState, kNetWmStateRemove,
                 static_cast<long>(x_->stateHidden), 0, 1);
    }
  }
  return !trap.Failed();
}

bool X11Desktop::SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                              unsigned flags) {
  if (window == 0) return false;
  Display* d = x_->display;
  ErrorTrap trap(d);
  const auto w = static_cast<::Window>(window);
  // Other insertAfter values leave the stacking alone. HWND_NOTOPMOST without a manager also
  // changes nothing, yet is no failure.
  if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    const bool above = insertAfter == HWND_TOPMOST;
    if (HasEwmhManager(d, x_->root, x_->supportingWmCheck)) {
      SendToRoot(d, x_->root, w, x_->netWmState, above ? kNetWmStateAdd : kNetWmStateRemove,
                 static_cast<long>(x_->stateAbove), 0, 1);
    } else if (above) {
      XRaiseWindow(d, w);  // without a manager, the top of the stack is as high as it goes
    }
  }
  if ((flags & SWP_NOMOVE) == 0) XMoveWindow(d, w, x, y);
  // X rejects a width or height of zero, and a negative one would turn into a huge unsigned
  // number.
  if ((flags & SWP_NOSIZE) == 0 && cx > 0 && cy > 0) {
    XResizeWindow(d, w, static_cast<unsigned>(cx), static_cast<unsigned>(cy));
  }
  return !trap.Failed();
}

bool X11Desktop::SetForegroundWindow(HWND window) {
  if (window == 0) return false;
  Display* d = x_->display;
  ErrorTrap trap(d);
  const auto w = static_cast<::Window>(window);
  // A manager may follow EWMH without supporting activation, so that is checked before relying on
  // the message; otherwise the window is raised and focused directly.
  if (HasEwmhManager(d, x_->root, x_->supportingWmCheck) &&
      Supports(d, x_->root, x_->supported, x_->activeWindow)) {
    SendToRoot(d, x_->root, w, x_->activeWindow, kSourcePager, CurrentTime, 0, 0);
    return !trap.Failed();
  }
  XRaiseWindow(d, w);
  XWindowAttributes attributes{};
  // Focusing a window that is not viewable is an X error and would turn the result false; such a
  // window is only raised.
  if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) {
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
  }
  return !trap.Failed();
}

}  // namespace desktop
