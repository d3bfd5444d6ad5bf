// Preloaded into the game (LD_PRELOAD), it makes pthread_create fail with EAGAIN, as a
// process limit does (a container's pids limit, ulimit -u), for the threads the game
// starts itself through std::thread; the threads of SDL and of the GL driver start as
// usual. Set in the environment:
//   MELDORNS_REFUSE_THREADS  "std" (the default): refuse std::thread's threads;
//                            "all": refuse every thread.
//   MELDORNS_REFUSE_AFTER    let this many of those threads start first (0 by default).
//   MELDORNS_REFUSED_LOG     a file that gets one line for each thread refused.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<int> gSeen{0};

// Whether the call comes from std::thread, which libstdc++ starts in thread::_M_start_thread.
bool fromStdThread(void* caller) {
  Dl_info info{};
  if (!dladdr(caller, &info) || !info.dli_sname) return false;
  return std::strstr(info.dli_sname, "6thread15_M_start_thread") != nullptr;
}

void note(const char* what) {
  const char* log = std::getenv("MELDORNS_REFUSED_LOG");
  if (!log || !*log) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "refused %s\n", what);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const char* mode = std::getenv("MELDORNS_REFUSE_THREADS");
  const bool all = mode && std::strcmp(mode, "all") == 0;
  if (all || fromStdThread(__builtin_return_address(0))) {
    const char* after = std::getenv("MELDORNS_REFUSE_AFTER");
    if (gSeen.fetch_add(1) >= (after ? std::atoi(after) : 0)) {
      note(all ? "a thread" : "a std::thread");
      return EAGAIN;
    }
  }
  if (!real) return EAGAIN;
  return real(thread, attr, start, arg);
}
