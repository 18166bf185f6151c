#include "app/host_list.h"

// Made by the build from the list of hosts: the include of each host's descriptor.h, and
// GLIMMORA_HOST_ROWS, a HostRow for each.
#include "app/host_rows.inc"

namespace glimmora::app {

namespace {

constexpr HostRow kHosts[] = {GLIMMORA_HOST_ROWS};

}  // namespace

std::span<const HostRow> host_list() {
  return kHosts;
}

}  // namespace glimmora::app
