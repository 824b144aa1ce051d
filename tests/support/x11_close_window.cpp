// moxa_x11_close_window WINDOW-ID: asks a window to close the way a window
// manager does. It sends the window's owner a ClientMessage of type
// WM_PROTOCOLS, format 32, data [WM_DELETE_WINDOW, CurrentTime] (ICCCM 4.2.8.1),
// then flushes the connection so the message has reached the server.
//
// The display comes from DISPLAY. Exit status: 0 once sent; 1 when the display
// cannot be opened or the server refused the event (e.g. no such window); 2
// for a bad command line. xdotool has no command for this message
// (windowkill cuts the owner's connection, which is something else).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_failed = false;

// A request the server rejects (BadWindow for a stale id) arrives here
// instead of ending the helper through Xlib's default handler.
int NoteError(Display* /*display*/, XErrorEvent* /*error*/) {
  g_failed = true;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long id = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
  if (argc != 2 || end == argv[1] || *end != '\0' || id == 0) {
    std::fprintf(stderr, "usage: moxa_x11_close_window WINDOW-ID (decimal or 0x hexadecimal)\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "moxa_x11_close_window: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(NoteError);
  const Window window = static_cast<Window>(id);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the event to the client that made the window.
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  // XSync waits for the server's reply, so an error for the send is in by now.
  XSync(display, False);
  XCloseDisplay(display);
  if (sent == 0 || g_failed) {
    std::fprintf(stderr, "moxa_x11_close_window: the server did not take the message for window %s\n", argv[1]);
    return 1;
  }
  return 0;
}
