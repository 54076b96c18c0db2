/*
 * Reads the SSE control and status register for ProbeUnit::process() to record.
 */
#include "ProbeUnits.h"

#include <xmmintrin.h>

namespace zk::test {

unsigned ProbeUnit::readMxcsr() {
    return _mm_getcsr();
}

} // namespace zk::test
