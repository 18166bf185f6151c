// The calendar date and time of day where the user is, as the operating system knows it.
#pragma once

#include <ctime>

namespace glimmora::system {

// `when` broken down in the local time zone; thread-safe. All zero if the system cannot tell.
std::tm local_time(std::time_t when) noexcept;

}  // namespace glimmora::system
