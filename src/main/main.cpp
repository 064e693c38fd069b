#include <unistd.h>

#include "main/front_end.h"

// Under AddressSanitizer the leak check runs among the exit handlers; the
// build defines TAVOK_EXIT_HANDLERS_NEEDED for the instrumented binary of the
// profile-guided build, which writes its counts there.
#if defined(__SANITIZE_ADDRESS__)
#define TAVOK_EXIT_HANDLERS_NEEDED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVOK_EXIT_HANDLERS_NEEDED 1
#endif
#endif

int main(int argc, char** argv) {
  const int status = tavok::run_front_end(argc, argv);
#ifndef TAVOK_EXIT_HANDLERS_NEEDED
  // Everything the run has to say is written by then, straight to the
  // descriptors (nothing goes through stdio buffers), and every file it
  // made is in place or removed: the runtime's exit handlers have nothing
  // left to do but touch pages, a cost paid on every short run.
  _exit(status);
#endif
  return status;
}
