// Running the host the command line asks for, or the first that can run here.
#pragma once

#include <span>

#include "app/host_list.h"
#include "app/options.h"

namespace glimmora::app {

// Runs the host the options ask for (or the first one available); returns the exit status. The mode
// names a host by its place in `hosts`.
int run_host(const Options& options, std::span<const HostRow> hosts = host_list());

}  // namespace glimmora::app
