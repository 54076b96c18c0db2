#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the sanitizer build and the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

echo "== Release build and tests"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZK_SANITIZE=ON -DZK_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== Fuzzers (bounded time)"
  # Only the subsystems the fuzz targets reach: a third full build would cost CI time for nothing.
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_FUZZ=ON \
    -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=OFF -DZK_SUBSYSTEMS="platform;dsp;host;effect"
  scripts/fuzz.sh build-fuzz "${ZK_FUZZ_SECONDS:-30}"
fi
echo "== All tests passed"
