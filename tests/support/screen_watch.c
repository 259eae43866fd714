// Watches the X screen of $DISPLAY from outside every program on it: grabs
// the whole root window (or a part of it) every few milliseconds and prints a
// line for every grab that differs from the one before, with the monotonic
// time (the clock of Node's process.hrtime), and the number of ink pixels in
// it. Lines read on standard input press keys through XTEST, so that a key
// and the screen's answer are timed by one clock:
//
//   key <keysym name>   presses and releases the key, prints "key <ms>"
//   save <path>         writes the latest grab to <path> as a PPM picture,
//                       prints "saved <ms of that grab>"
//   quit                ends
//
// Output lines:
//   frame <ms> <ink pixels> <hash>
//   key <ms>
//
// usage: screen_watch [interval-ms] [x y width height]
// Built by tests/support/screen-watch.mjs with cc, linked with -lX11 -lXext -lXtst.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The one ink rule of every benchmark that looks at the screen: a pixel is
// ink when none of its channels is lighter than 96 of 255 (text and lines,
// not the greys of a window's frame or an empty page).
static int is_ink(uint32_t pixel) {
  unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  return r < 96 && g < 96 && b < 96;
}

static void press(Display* display, const char* name) {
  KeySym sym = XStringToKeysym(name);
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (code == 0) {
    fprintf(stderr, "unknown key %s\n", name);
    return;
  }
  printf("key %.3f\n", now_ms());
  fflush(stdout);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

static void save(const XImage* image, double taken, const char* path) {
  FILE* out = fopen(path, "wb");
  if (!out) {
    fprintf(stderr, "cannot write %s\n", path);
    return;
  }
  fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int row = 0; row < image->height; row++) {
    const uint32_t* pixels = (const uint32_t*)(image->data + (size_t)row * image->bytes_per_line);
    for (int column = 0; column < image->width; column++) {
      unsigned char rgb[3] = {(pixels[column] >> 16) & 0xff, (pixels[column] >> 8) & 0xff, pixels[column] & 0xff};
      fwrite(rgb, 1, 3, out);
    }
  }
  fclose(out);
  printf("saved %.3f\n", taken);
  fflush(stdout);
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  double interval = argc > 1 ? atof(argv[1]) : 10;
  int x = 0, y = 0;
  unsigned width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  if (argc > 5) {
    x = atoi(argv[2]);
    y = atoi(argv[3]);
    width = (unsigned)atoi(argv[4]);
    height = (unsigned)atoi(argv[5]);
  }
  XShmSegmentInfo shm = {0};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  NULL, &shm, width, height);
  shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
  shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
  shm.readOnly = False;
  XShmAttach(display, &shm);
  XSync(display, False);
  shmctl(shm.shmid, IPC_RMID, NULL);

  uint64_t last = 0;
  double taken = 0;
  char pending[1024];
  size_t used = 0;
  for (;;) {
    double started = now_ms();
    XShmGetImage(display, root, image, x, y, AllPlanes);
    taken = now_ms();
    uint64_t hash = 1469598103934665603ULL;
    long ink = 0;
    for (unsigned row = 0; row < height; row++) {
      const uint32_t* pixels = (const uint32_t*)(image->data + (size_t)row * image->bytes_per_line);
      for (unsigned column = 0; column < width; column++) {
        uint32_t pixel = pixels[column] & 0xffffff;
        hash = (hash ^ pixel) * 1099511628211ULL;
        ink += is_ink(pixel);
      }
    }
    if (hash != last) {
      printf("frame %.3f %ld %016llx\n", taken, ink, (unsigned long long)hash);
      fflush(stdout);
      last = hash;
    }
    double wait = interval - (now_ms() - started);
    struct pollfd input = {.fd = 0, .events = POLLIN};
    if (poll(&input, 1, wait > 0 ? (int)wait : 0) > 0) {
      ssize_t got = read(0, pending + used, sizeof pending - 1 - used);
      if (got <= 0) break;
      used += (size_t)got;
      pending[used] = 0;
      char* end;
      while ((end = strchr(pending, '\n')) != NULL) {
        *end = 0;
        if (strncmp(pending, "key ", 4) == 0) press(display, pending + 4);
        else if (strncmp(pending, "save ", 5) == 0) save(image, taken, pending + 5);
        else if (strcmp(pending, "quit") == 0) goto done;
        used -= (size_t)(end + 1 - pending);
        memmove(pending, end + 1, used + 1);
      }
    }
  }
done:
  XShmDetach(display, &shm);
  XCloseDisplay(display);
  return 0;
}
