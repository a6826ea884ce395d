/* window_message.c - what a window manager would send a window, sent from outside: the tests run
 * without a window manager, or with one that xdotool cannot ask for everything.
 *
 *   e2e_window_message close <window id>     the close box: WM_DELETE_WINDOW (ICCCM WM_PROTOCOLS)
 *   e2e_window_message maximize <window id>  a request to maximise: _NET_WM_STATE to the root
 *                                            window, for the window manager to carry out (EWMH)
 *
 * Window ids are decimal or 0x hex, as xdotool prints them. Exit code 0 when the message was sent,
 * 1 otherwise. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>

/* _NET_WM_STATE's action "add", and the source "application" (a normal client's request). */
enum { kNetWmStateAdd = 1, kSourceApplication = 1 };

static XEvent ClientMessageTo(Display* display, Window window, const char* type) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  return event;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "close") != 0 && strcmp(argv[1], "maximize") != 0)) {
    fprintf(stderr, "usage: %s close|maximize <window id>\n", argv[0]);
    return 1;
  }
  char* end = NULL;
  unsigned long id = strtoul(argv[2], &end, 0);
  if (!end || *end || id == 0) {
    fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[2]);
    return 1;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  Status sent;
  if (strcmp(argv[1], "close") == 0) {
    XEvent event = ClientMessageTo(display, (Window)id, "WM_PROTOCOLS");
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    sent = XSendEvent(display, (Window)id, False, NoEventMask, &event);
  } else {
    XEvent event = ClientMessageTo(display, (Window)id, "_NET_WM_STATE");
    event.xclient.data.l[0] = kNetWmStateAdd;
    event.xclient.data.l[1] = (long)XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    event.xclient.data.l[2] = (long)XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    event.xclient.data.l[3] = kSourceApplication;
    sent = XSendEvent(display, DefaultRootWindow(display), False,
                      SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return sent ? 0 : 1;
}
