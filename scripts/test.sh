#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the sanitizer builds and the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
leg() { echo "== $1"; SECONDS=0; }
took() { echo "-- $1 took ${SECONDS}s"; }

leg "Release build and tests"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DZK_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"
took "Release"

leg "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZK_SANITIZE=ON -DZK_BUILD_BENCH=OFF \
  -DZK_WERROR=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
took "ASan/UBSan"

leg "ThreadSanitizer build and the tests that exercise threads"
# Only what those tests reach, and only those programs: a full TSan build would cost CI time.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_SANITIZE_THREAD=ON \
  -DZK_WERROR=ON -DZK_BUILD_BENCH=OFF -DZK_SUBSYSTEMS="platform;dsp;host;effect" >/dev/null
cmake --build build-tsan --target host_thread_tests platform_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/host/host_thread_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/platform/platform_tests
took "ThreadSanitizer"

if [ -f fuzz/CMakeLists.txt ]; then
  leg "Fuzzers (bounded time)"
  # Only the subsystems the fuzz targets reach: a third full build would cost CI time for nothing.
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_FUZZ=ON \
    -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=OFF -DZK_SUBSYSTEMS="platform;dsp;host;effect" \
    -DZK_WERROR=ON
  scripts/fuzz.sh build-fuzz "${ZK_FUZZ_SECONDS:-30}"
  took "Fuzzers"
fi
echo "== All tests passed"
