#include "hosts/headless/headless.h"

#include "hosts/headless/descriptor.h"
#include "system/signals.h"

namespace glimmora::hosts::headless {

int run(const run::RunConfig& run) {
  platform::VirtualClock clock;
  run::Session session(run, clock);
  const system::SignalGuard signals(session.machine().stop_request());
  return session.run();
}

const run::HostRunner kRunner{
    .run = [](const run::RunConfig& run_config, const run::Settings&) { return run(run_config); }};

}  // namespace glimmora::hosts::headless
