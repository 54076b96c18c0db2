#!/usr/bin/env bash
# Builds the Debian package: out/tolvalite_VERSION_ARCH.deb (install it with
# `sudo apt-get install ./out/tolvalite_*.deb`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh main package
# A release build of every subsystem, whatever an earlier configure left in the cache.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZK_SANITIZE=OFF \
  -DZK_SANITIZE_THREAD=OFF -DZK_FUZZ=OFF -UZK_SUBSYSTEMS >/dev/null
cmake --build build --target tolvalite TolvaLite tolvalite_lv2 tolvalite_clap tolvalite_vst3 tolvalite_man
scripts/make-deb.sh build out
