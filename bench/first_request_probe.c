// Loaded with LD_PRELOAD by cold_start.mjs: reports, once, the monotonic time
// at which the program first answers a request of the web view, then passes
// the call on unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

typedef void (*finish_fn)(void *request, void *response);

void webkit_uri_scheme_request_finish_with_response(void *request, void *response) {
  static int reported = 0;
  static finish_fn real = NULL;
  if (!reported) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(stderr, "first-request-ns %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    fflush(stderr);
    reported = 1;
  }
  if (real == NULL) real = (finish_fn)dlsym(RTLD_NEXT, "webkit_uri_scheme_request_finish_with_response");
  real(request, response);
}
