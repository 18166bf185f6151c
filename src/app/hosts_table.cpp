/*
 * Hands the run to one host from the table and returns that host's exit status, or throws a
 * Failure with advice when none can take it. A host named by the options is run or refused, with
 * no fallback to another.
 */
#include "app/hosts_table.h"

#include <string>

#include "run/trace.h"

namespace glimmora::app {

int run_host(const Options& options, std::span<const HostRow> hosts) {
  // Refused before any host starts (opens a window, takes over the terminal).
  if (!options.trace.empty()) run::check_trace(options.trace, options.force);
  if (const auto index = options.mode.host_index()) {
    const HostRow& host = hosts[*index];
    if (!host.runner) {
      throw Failure(kExitUnavailable,
                    "this glimmora was built without " + std::string(host.descriptor->lacks));
    }
    return host.runner->run(run_config(options), options);
  }
  // No host asked for: the first that may be chosen so and can run here.
  for (const HostRow& host : hosts) {
    // A null `available` means there is nothing to check: the host counts as able to run.
    if (host.descriptor->automatic && host.runner && (!host.runner->available || host.runner->available()))
      return host.runner->run(run_config(options), options);
  }
  std::string why;
  // The first reason that is not empty is kept; a row with no runner or no `why_not` has none to
  // give.
  for (const HostRow& host : hosts) {
    if (host.runner && host.runner->why_not && why.empty()) why = host.runner->why_not();
  }
  const std::string nothing = why.empty() ? "no display and no terminal to show the picture on"
                                          : "cannot open a window (" + why + ") and there is no terminal";
  throw Failure(kExitUnavailable,
                nothing +
                    ". To see it, start it on a desktop (from its menu or a terminal window there), or in "
                    "a terminal (over SSH too), where it draws with coloured characters; or record it to "
                    "a file to watch anywhere: glimmora --record glimmora.mp4 --seconds 20");
}

}  // namespace glimmora::app
