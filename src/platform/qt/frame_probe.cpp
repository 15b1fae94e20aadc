/*
 * Asks the X server's window manager how wide a frame it would draw, using a window that is
 * created but never mapped. A manager is first looked for through a property on the root window;
 * only if one is found does the request go out, and its answer arrives as a property change on the
 * probe window. Xlib's error handler is shared by the whole process, so it is swapped out for the
 * duration of the requests and put back after an XSync.
 */
#include "platform/qt/frame_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace qtview {

namespace {

// The window named on the root must name itself too, because a manager that has gone may leave the
// root's property behind, pointing at a window that no longer exists.
bool HasEwmhManager(Display* d, ::Window root) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  auto read = [&](::Window w) -> ::Window {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window result = 0;
    if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && type == XA_WINDOW && count == 1) {
      result = static_cast<::Window>(reinterpret_cast<unsigned long*>(data)[0]);
    }
    if (data != nullptr) XFree(data);
    return result;
  };
  const ::Window named = read(root);
  return named != 0 && read(named) == named;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

std::optional<FrameEdges> ReadExtents(Display* d, ::Window w, Atom extents) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<FrameEdges> result;
  if (XGetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && type == XA_CARDINAL && count == 4) {
    // Xlib hands over 32-bit items as longs, even where a long has 64 bits. Values 1, 2, 30, 4
    // become left 1, top 30, right 2, bottom 4.
    const auto* values = reinterpret_cast<unsigned long*>(data);  // left, right, top, bottom
    auto edge = [values](int i) { return static_cast<int>(values[i]); };
    result = FrameEdges{edge(0), edge(2), edge(1), edge(3)};
  }
  if (data != nullptr) XFree(data);
  return result;
}

}  // namespace

std::optional<FrameEdges> ProbeX11Frame(int timeoutMs, _XDisplay* shared) {
  if (shared != nullptr) {
    auto* previous = XSetErrorHandler(&IgnoreErrors);
    const bool managed = HasEwmhManager(shared, DefaultRootWindow(shared));
    // Errors arrive asynchronously, so they are drained while the silent handler is still
    // installed.
    XSync(shared, False);
    XSetErrorHandler(previous);
    if (!managed) return FrameEdges{};
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  // Only this probe's own requests run under the silent handler (a manager may be leaving).
  auto* previous = XSetErrorHandler(&IgnoreErrors);
  std::optional<FrameEdges> frame;
  const ::Window root = DefaultRootWindow(d);
  if (!HasEwmhManager(d, root)) {
    frame = FrameEdges{};
  } else {
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    const ::Window w = XCreateSimpleWindow(d, root, 0, 0, 100, 100, 0, 0, 0);
    // Selected before the request is sent, or a quick answer could go unnoticed.
    XSelectInput(d, w, PropertyChangeMask);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = w;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(d);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!frame) {
      // Xlib's own queue is emptied before polling, since poll sees only the socket and would
      // sleep on events already read from it.
      while (!frame && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == extents) {
          frame = ReadExtents(d, w, extents);
        }
      }
      // Recomputed on each pass, so that unrelated events cannot stretch the wait beyond the
      // deadline.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (frame || left.count() <= 0) break;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    }
    XDestroyWindow(d, w);
  }
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return frame;
}

}  // namespace qtview
