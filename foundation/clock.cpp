/*
 * Reads the wall clock with gettimeofday and gives whole seconds or microseconds since the epoch.
 * A failed call is logged and gives 0.
 */
#include "foundation/clock.h"

#include <sys/time.h>

#include "foundation/log.h"

int64_t vesk_gettimeofday_seconds() {
  struct timeval now;
  if (gettimeofday(&now, nullptr) != 0) {
    vesk_log_message("Error in vesk_gettimeofday_seconds(), syscall failed.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return 0;
  }
  return int64_t(now.tv_sec);
}

int64_t vesk_gettimeofday_useconds() {
  struct timeval now;
  if (gettimeofday(&now, nullptr) != 0) {
    vesk_log_message("Error in vesk_gettimeofday_useconds(), syscall failed.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return 0;
  }
  // Example: tv_sec 2 and tv_usec 500000 give 2500000.
  return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}
