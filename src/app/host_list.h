// The hosts this program knows, from the list in cmake/Hosts.cmake: each one's descriptor, and how to
// run it when this build has it.
#pragma once

#include <span>

#include "run/host_descriptor.h"

namespace glimmora::app {

struct HostRow {
  const run::HostDescriptor* descriptor;
  const run::HostRunner* runner;  // null: this build lacks the host
};

// In the order of the list: --help lists their options so, and the automatic choice tries them so.
std::span<const HostRow> host_list();

}  // namespace glimmora::app
