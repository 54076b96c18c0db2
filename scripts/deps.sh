#!/usr/bin/env bash
# Installs the Debian packages a job needs, only when some are missing:
#   scripts/deps.sh main      building and the main job (scripts/main.sh)
#   scripts/deps.sh package   building the .deb (scripts/package.sh)
#   scripts/deps.sh test      the test suite's hosts, X server, test libraries and checkers
# Several groups may be given at once; scripts/test.sh asks for all three.
set -euo pipefail
main=(cmake ninja-build g++ pkg-config
  libcairo2-dev libpng-dev libfreetype-dev libfontconfig-dev libx11-dev libxi-dev
  fonts-league-spartan fonts-lato
  libsndfile1-dev libcurl4-openssl-dev nlohmann-json3-dev libebur128-dev libcli11-dev
  portaudio19-dev
  lv2-dev)
package=(dpkg-dev)
test=(clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
  xvfb xdotool
  liblilv-dev lilv-utils jalv jackd2 ardour
  zam-plugins qtractor imagemagick # third-party CLAP and VST3 plug-ins to prove our test hosts on, a CLAP DAW, screenshots
  lintian man-db
  meson libelf-dev sordi valgrind) # the LV2 checkers (lv2lint's build, lv2_validate, valgrind)
[ $# -gt 0 ] || { echo "usage: scripts/deps.sh main|package|test..." >&2; exit 2; }
packages=()
for group in "$@"; do
  case $group in
    main) packages+=("${main[@]}") ;;
    package) packages+=("${package[@]}") ;;
    test) packages+=("${test[@]}") ;;
    *) echo "scripts/deps.sh: unknown group '$group' (main, package or test)" >&2; exit 2 ;;
  esac
done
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
