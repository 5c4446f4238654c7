// The library's wall clock: the time base of due times, intervals and seeding.
// Layer: foundation (libc). Safe from any thread.
#pragma once

#include <cstdint>

int64_t vesk_gettimeofday_seconds();   // whole seconds; 0 (and a log line) on failure
int64_t vesk_gettimeofday_useconds();  // seconds * 1000000 + microseconds; 0 on failure
