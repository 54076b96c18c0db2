#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only when some are missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpng-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libx11-dev
  fonts-league-spartan fonts-lato
  libsndfile1-dev libcurl4-openssl-dev nlohmann-json3-dev libebur128-dev libcli11-dev
  xvfb xdotool portaudio19-dev libxi-dev
  lv2-dev lilv-utils jalv jackd2 ardour
  meson liblilv-dev libelf-dev sordi valgrind) # the LV2 checkers (lv2lint, lv2_validate)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
# jackd2 asks whether to enable real-time scheduling; the tests run jackd without it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
