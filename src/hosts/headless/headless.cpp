#include "hosts/headless/headless.h"

#include "hosts/headless/descriptor.h"
#include "platform/signals.h"

namespace glimmora::hosts::headless {

int run(const RunConfig& run) {
  platform::VirtualClock clock;
  Session session(run, clock);
  const platform::SignalGuard signals(session.machine().stop_request());
  return session.run();
}

const run::HostRunner kRunner{
    .run = [](const RunConfig& run_config, const run::Settings&) { return run(run_config); }};

}  // namespace glimmora::hosts::headless
