// Test-only: presses a pointer button at a point of the X screen, as a person's mouse does, through
// the XTEST extension. WebDriver's actions know only three buttons; the window tests use this for
// the mouse's back and forward buttons (X buttons 8 and 9).
//   x_pointer <button> <x> <y>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: x_pointer <button> <x> <y>\n");
    return 2;
  }
  const unsigned button = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_pointer: no X display\n");
    return 1;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "x_pointer: the X server has no XTEST extension\n");
    XCloseDisplay(display);
    return 1;
  }
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, 20);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
