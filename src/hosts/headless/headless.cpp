#include "hosts/headless/headless.h"

#include "platform/signals.h"

namespace glimmora::hosts::headless {

int run(const RunConfig& run) {
  platform::VirtualClock clock;
  Session session(run, clock);
  const platform::SignalGuard signals(session.machine().stop_request());
  return session.run();
}

}  // namespace glimmora::hosts::headless
