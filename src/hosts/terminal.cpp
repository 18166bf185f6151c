#include "hosts/hosts.h"

namespace glimmora::hosts {

// Placeholder until this host is built.
int run_terminal(const app::Options& /*options*/) {
  throw app::Failure(app::kExitUnavailable, "this kind of run is not available in this build yet");
}

}  // namespace glimmora::hosts
