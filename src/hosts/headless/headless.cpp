#include "hosts/headless/headless.h"

#include "system/signals.h"

namespace glimmora::hosts::headless {

int run(const run::RunConfig& run) {
  platform::VirtualClock clock;
  run::Session session(run, clock);
  const system::SignalGuard signals(session.machine().stop_request());
  return session.run();
}

}  // namespace glimmora::hosts::headless
