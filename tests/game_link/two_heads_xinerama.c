/* A stand-in for libXinerama, for the two-monitor test only: Xvfb here cannot
   give one screen two heads, so Wine's X11 driver (which loads
   libXinerama.so.1 by name when RANDR is off) is told that its one wide
   screen is several monitors. The heads come from VYRN_TEST_HEADS
   ("x,y,w,h;x,y,w,h"), by default two 1280x800 side by side. Built by
   two_monitor_test.sh with the host's compiler. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
typedef struct { int screen_number; short x_org, y_org, width, height; } XineramaScreenInfo;
typedef struct _XDisplay Display;
int XineramaQueryExtension(Display* d, int* ev, int* err) { (void)d; *ev = 0; *err = 0; return 1; }
int XineramaQueryVersion(Display* d, int* major, int* minor) { (void)d; *major = 1; *minor = 1; return 1; }
int XineramaIsActive(Display* d) { (void)d; return 1; }
XineramaScreenInfo* XineramaQueryScreens(Display* d, int* count) {
  (void)d;
  const char* heads = getenv("VYRN_TEST_HEADS");
  if (!heads || !*heads) heads = "0,0,1280,800;1280,0,1280,800";
  XineramaScreenInfo* info = calloc(8, sizeof *info);
  int n = 0, x, y, w, h, used;
  while (n < 8 && sscanf(heads, "%d,%d,%d,%d%n", &x, &y, &w, &h, &used) == 4) {
    info[n] = (XineramaScreenInfo){n, (short)x, (short)y, (short)w, (short)h};
    ++n;
    heads += used;
    if (*heads == ';') ++heads;
  }
  *count = n;
  return info;
}
