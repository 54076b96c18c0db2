#!/usr/bin/env bash
# Installs the package as a user would and uses it as installed software, from a clean
# environment; then removes it and checks that nothing of it remains and that the user's
# defaults file is left alone. Restores the machine: the package is purged on every exit.
#   install_test.sh PACKAGE.deb BUILT_BUNDLE
set -uo pipefail
deb=$1
built_bundle=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root (run as root, as CI does)"
if dpkg-query -W -f='${db:Status-Abbrev}' tolvalite 2>/dev/null | grep -q '^.[^n]'; then
  skip "tolvalite is already installed here; the test would replace and remove it"
fi

home=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 1 ] && dpkg --purge tolvalite >/dev/null 2>&1
  rm -rf "$home"
}
trap cleanup EXIT

# Only what a fresh login has: no build tree on the path, no variables of ours.
clean() { env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"; }
lv2_uris() { clean LV2_PATH=/usr/lib/lv2 lv2ls | grep 'zelvik' | sort; }

# A user's settings, which removing the package must leave as they are.
defaults=$home/.config/zelvik/defaults.json
mkdir -p "$(dirname "$defaults")"
echo '{"ZELVIK.tolvalite500m.uiScale":1.5}' >"$defaults"
cp "$defaults" "$home/defaults.before"

[ -z "$(lv2_uris)" ] || fail "our plug-ins are in /usr/lib/lv2 before installing: $(lv2_uris)"
clap=/usr/lib/clap/TolvaLite.clap
[ ! -e "$clap" ] || fail "$clap is there before installing"

# Folders an earlier `cmake --install` under a strict umask left behind, mode 0700.
left=(/usr/lib/lv2/tolvalite.lv2/ui /usr/lib/tolvalite/TolvaLite.component/Contents)
(umask 077 && mkdir -p "${left[@]}") || fail "cannot make the left-over folders"

installed=1
dpkg -i "$deb" >"$home/dpkg.log" 2>&1 || { cat "$home/dpkg.log"; fail "dpkg -i $deb"; }

# The package's own folders have the modes it ships, whatever was there; every user's host finds
# the plug-ins, and every user can run the command.
for dir in /usr/lib/lv2/tolvalite.lv2 "${left[@]}" /usr/lib/tolvalite \
  /usr/lib/tolvalite/TolvaLite.component; do
  mode=$(stat -c %a "$dir")
  [ "$mode" = 755 ] || fail "$dir has mode $mode after installing over a 0700 folder"
done
as_other() { setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin \
  HOME=/ LANG=C.UTF-8 "$@"; }
other=$(as_other LV2_PATH=/usr/lib/lv2 lv2ls | grep 'zelvik' | sort)
[ "$other" = $'https://lv2.zelvik.audio/tolvalite/mono\nhttps://lv2.zelvik.audio/tolvalite/stereo' ] ||
  fail "another user's lv2ls lists '$other'"
as_other tolvalite --version >/dev/null || fail "another user cannot run tolvalite"
dpkg -L tolvalite | sort >"$home/files"

# Hosts find both plug-ins in the standard folder.
uris=$(lv2_uris)
expected=$'https://lv2.zelvik.audio/tolvalite/mono\nhttps://lv2.zelvik.audio/tolvalite/stereo'
[ "$uris" = "$expected" ] || fail "lv2ls in /usr/lib/lv2 lists '$uris', not the mono and stereo plug-ins"

# The CLAP plug-ins in the standard folder, their panel and fonts in the folder beside them;
# the file exports its entry alone.
for file in "$clap" /usr/lib/clap/TolvaLite/tolvalite_panel.so \
  /usr/lib/clap/TolvaLite/Resources/Lato-Medium.ttf /usr/lib/clap/TolvaLite/Resources/Lato-LICENSE.txt; do
  [ -f "$file" ] || fail "$file is not installed"
done
exports=$(nm -D --defined-only "$clap" | awk '{print $3}')
[ "$exports" = clap_entry ] || fail "$clap exports '$exports', not clap_entry alone"

# VST3 hosts find the plug-in in the standard folder, and Ardour's scanner takes it there.
vst3=/usr/lib/vst3/TolvaLite.vst3
for file in Contents/x86_64-linux/TolvaLite.so Contents/x86_64-linux/tolvalite_panel.so \
  Contents/Resources/moduleinfo.json Contents/Resources/Lato-LICENSE.txt; do
  [ -f "$vst3/$file" ] || fail "$vst3/$file is missing after installing"
done
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -x "$scanner" ]; then
  scanned=$(clean LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" "$vst3" 2>&1) ||
    fail "Ardour's scanner refuses $vst3: $scanned"
  for class in "TolvaLite (mono)" "TolvaLite (stereo)"; do
    [[ "$scanned" == *"Found Plugin: $class"* ]] || fail "Ardour's scanner finds no $class: $scanned"
  done
fi

# One version everywhere: package, command, component manifest, LV2 and VST3 descriptions.
version=$(dpkg-deb -f "$deb" Version)
got=$(clean tolvalite --version) || fail "tolvalite --version exits non-zero"
[ "$got" = "tolvalite $version" ] || fail "tolvalite --version says '$got', the package $version"
manifest=/usr/lib/tolvalite/TolvaLite.component/Contents/Resources/manifest.json
grep -q "\"version\": \"$version\"" "$manifest" || fail "$manifest does not carry $version"
[ "$(grep -c "\"Version\": \"$version\"" "$vst3/Contents/Resources/moduleinfo.json")" -eq 3 ] ||
  fail "$vst3/Contents/Resources/moduleinfo.json does not carry $version for the module and both classes"
# LV2 release numbers: minor MAJOR * 1000 + MINOR * 10, micro PATCH * 2 (lv2/TtlWriter.h).
IFS=. read -r major minor patch <<<"$version"
for field in "minorVersion $((major * 1000 + minor * 10))" "microVersion $((patch * 2))"; do
  got=$(cat /usr/lib/lv2/tolvalite.lv2/*.ttl | grep -o "lv2:${field% *} *[0-9]*" |
    awk '{print $2}' | sort -u)
  [ "$got" = "${field#* }" ] ||
    fail "the plug-ins' lv2:${field% *} is '$got', not ${field#* } (package $version)"
done

# The command works with the installed bundle and nothing pointing at it.
(cd "$home" && clean tolvalite render --demo demo.wav --tube 4 --no-summary) ||
  fail "tolvalite render --demo with the installed bundle"
[ -s "$home/demo.wav" ] || fail "render --demo wrote no file"
clean tolvalite validate >"$home/validate.log" 2>&1 ||
  { tail -n 20 "$home/validate.log"; fail "tolvalite validate of the installed bundle"; }
# Slimmed systems tell dpkg to leave out every manual page; there is none to find.
if grep -Eqs '^path-exclude[= ]+/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  echo "note: dpkg here leaves out manual pages (path-exclude); man -w not checked"
else
  page=$(clean man -w tolvalite) || fail "man -w finds no tolvalite page"
  [ "$page" = /usr/share/man/man1/tolvalite.1.gz ] || fail "man -w gives $page"
fi
completion=/usr/share/bash-completion/completions/tolvalite
bash -n "$completion" || fail "$completion is not valid bash"

# A bundle damaged or removed after installing: a message naming the path looked in and how to
# point elsewhere, a non-zero status; TOLVALITE_BUNDLE then points to another bundle.
bundle=/usr/lib/tolvalite/TolvaLite.component
for damage in "rm $bundle/Contents/x86_64-linux/TolvaLite.so" "rm -r $bundle"; do
  $damage
  message=$(cd "$home" && clean tolvalite render --demo out.wav 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "after '$damage' render exits $status, not 1"
  for part in "'$bundle" "--bundle PATH" "TOLVALITE_BUNDLE=PATH"; do
    [[ "$message" == *"$part"* ]] || fail "after '$damage' the message lacks \"$part\": $message"
  done
  [ ! -e "$home/out.wav" ] || fail "after '$damage' render left out.wav"
done
(cd "$home" && clean TOLVALITE_BUNDLE="$built_bundle" tolvalite render --demo out.wav \
  --no-summary) || fail "render with TOLVALITE_BUNDLE=$built_bundle"

# Removal leaves nothing of the package: every path it listed is gone, but for folders that
# other packages own too.
dpkg --purge tolvalite >"$home/dpkg.log" 2>&1 || { cat "$home/dpkg.log"; fail "dpkg --purge"; }
installed=0
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -d "$path" ] && dpkg -S "$path" >/dev/null 2>&1 && continue
  fail "$path remains after dpkg --purge"
done <"$home/files"
[ -z "$(lv2_uris)" ] || fail "lv2ls still lists $(lv2_uris) after removal"
[ ! -e "$clap" ] && [ ! -e /usr/lib/clap/TolvaLite ] || fail "the CLAP plug-ins remain after removal"
[ ! -e "$vst3" ] || fail "$vst3 remains after removal"
cmp -s "$defaults" "$home/defaults.before" || fail "removal changed $defaults"
echo "package installed, used and removed: $deb"
