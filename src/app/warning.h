// The one warning shown wherever people start the program: --help, the manual page, and, in the same
// words, the README, the desktop entries, the AppStream and xscreensaver descriptions and the web page
// (difference D31).
#pragma once

#include <string_view>

namespace glimmora::app {

inline constexpr std::string_view kPhotosensitivityWarning =
    "Photosensitivity warning: this display shows moving stripes and changing colours that may trigger "
    "seizures in people with photosensitive epilepsy. Its gentle mode is softer and changes slowly.";

}  // namespace glimmora::app
