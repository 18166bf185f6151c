/*
 * Breaks a time into local calendar fields without localtime()'s shared buffer.
 */
#include "system/local_time.h"

#include <time.h>

namespace glimmora::system {

std::tm local_time(std::time_t when) noexcept {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

}  // namespace glimmora::system
