// CFAbsoluteTime: seconds since 2001-01-01 00:00:00 UTC.
#include "zkplatform/CoreFoundation.h"

#include <ctime>

extern "C" {

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) {
    // Seconds from 1970-01-01 to 2001-01-01, both UTC.
    constexpr double kEpochOffset = 978307200.0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) - kEpochOffset + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // extern "C"
