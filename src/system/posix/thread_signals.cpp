/*
 * Blocks four stop signals in the calling thread, and in threads it creates later, which inherit
 * the mask.
 */
#include "system/thread_signals.h"

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

namespace glimmora::system {

void keep_run_signals_away() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace glimmora::system
