#!/usr/bin/env bash
# Sets up, builds and runs the main job on built-in defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh main
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=OFF
# The main job: the built-in demo through the bundle with the knobs up; prints the summary.
mkdir -p out
exec build/tools/tolvalite render --demo out/demo.wav --bass 4 --high 3 --surround 3 --tube 4
