#include "hosts/hosts.h"

namespace glimmora::app {

// Placeholder until the renderer is built.
int export_scene(int /*scene*/, const std::string& /*file*/) {
  throw Failure(kExitUnavailable, "scene export is not available in this build yet");
}

}  // namespace glimmora::app
