/*
 * Splits a time into local calendar fields, using no shared static buffer.
 */
#include "system/local_time.h"

#include <time.h>

namespace glimmora::system {

std::tm local_time(std::time_t when) noexcept {
  std::tm local{};
  // Failure, as for a negative time, gives zeros: tm_mday 0, no real date.
  if (::localtime_s(&local, &when) != 0) return std::tm{};
  return local;
}

}  // namespace glimmora::system
