#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the sanitizer builds and the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh main package test
jobs=$(nproc)
# Every build states each option it relies on, whatever an earlier configure (scripts/main.sh's,
# a developer's) left in its cache; every ctest call fails when it finds no tests.
common=(-DZK_WERROR=ON -DZK_FUZZ=OFF -UZK_SUBSYSTEMS)
leg() { echo "== $1"; SECONDS=0; }
took() { echo "-- $1 took ${SECONDS}s"; }

leg "Release build and tests"
scripts/build.sh build "${common[@]}" -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=ON \
  -DZK_BUILD_BENCH=ON -DZK_SANITIZE=OFF -DZK_SANITIZE_THREAD=OFF
# Includes the package's tests: made from this build, checked by lintian, installed and removed.
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
took "Release"

leg "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
scripts/build.sh build-asan "${common[@]}" -DCMAKE_BUILD_TYPE=Debug -DZK_SANITIZE=ON \
  -DZK_SANITIZE_THREAD=OFF -DZK_BUILD_TESTS=ON -DZK_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"
took "ASan/UBSan"

leg "ThreadSanitizer build and the tests that exercise threads"
# Only what those tests reach, and only those programs: a full TSan build would cost CI time.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_SANITIZE_THREAD=ON \
  -DZK_SANITIZE=OFF -DZK_FUZZ=OFF -DZK_WERROR=ON -DZK_BUILD_TESTS=ON -DZK_BUILD_BENCH=OFF \
  -DZK_SUBSYSTEMS="platform;dsp;plugin;host;effect" >/dev/null
cmake --build build-tsan --target host_thread_tests platform_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/host/host_thread_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/platform/platform_tests
took "ThreadSanitizer"

if [ -f fuzz/CMakeLists.txt ]; then
  leg "Fuzzers (bounded time)"
  # Only the subsystems the fuzz targets reach: a third full build would cost CI time for nothing.
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_FUZZ=ON \
    -DZK_SANITIZE=OFF -DZK_SANITIZE_THREAD=OFF -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=OFF \
    -DZK_SUBSYSTEMS="platform;dsp;plugin;host;effect" -DZK_WERROR=ON
  scripts/fuzz.sh build-fuzz "${ZK_FUZZ_SECONDS:-30}"
  took "Fuzzers"
fi
echo "== All tests passed"
