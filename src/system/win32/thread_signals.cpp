#include "system/thread_signals.h"

namespace glimmora::system {

void keep_run_signals_away() {
  // Nothing to do on Windows: console events are handled on threads the system starts for them, and
  // interrupt no thread of ours.
}

}  // namespace glimmora::system
