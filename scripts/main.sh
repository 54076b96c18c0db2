#!/usr/bin/env bash
# Sets up, builds and runs the main job on built-in defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DZK_BUILD_TESTS=OFF -DZK_BUILD_BENCH=OFF
exec build/tools/tolvalite validate build/TolvaLite.component
