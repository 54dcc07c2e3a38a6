/* Starts a program and prints the seconds from exec to the first top-level window it maps.
 *   mapwait [-c RRGGBB] PROGRAM [ARGS...]   (the program is ended afterwards)
 * With -c it prints a second figure: the seconds until a pixel of that colour shows in the
 * mapped window (polled), or -1 when none shows within 20 s. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* Whether the window shows the colour anywhere (0 when it cannot be read yet). */
static int Shows(Display* display, Window window, unsigned long colour) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return 0;
  XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  int found = 0;
  for (int y = 0; y < a.height && !found; ++y)
    for (int x = 0; x < a.width; ++x)
      if ((XGetPixel(image, x, y) & 0xFFFFFF) == colour) {
        found = 1;
        break;
      }
  XDestroyImage(image);
  return found;
}

static int IgnoreErrors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  int first = 1;
  long colour = -1;
  if (argc > 2 && strcmp(argv[1], "-c") == 0) {
    colour = strtol(argv[2], NULL, 16);
    first = 3;
  }
  if (argc <= first) {
    fprintf(stderr, "usage: mapwait [-c RRGGBB] PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "mapwait: no display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const double start = Now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  double mapped = -1;
  Window window = 0;
  while (mapped < 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !event.xmap.override_redirect) {
      mapped = Now() - start;
      window = event.xmap.window;
    }
  }
  if (colour < 0) {
    printf("%.4f\n", mapped);
  } else {
    double shown = -1;
    while (Now() - start < 20) {
      if (Shows(display, window, (unsigned long)colour)) {
        shown = Now() - start;
        break;
      }
      usleep(1000);
    }
    printf("%.4f %.4f\n", mapped, shown);
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  XCloseDisplay(display);
  return 0;
}
