#!/usr/bin/env bash
# Makes the Debian package from a built tree: scripts/make-deb.sh BUILD_DIR OUT_DIR
# Installs the tree into a staging folder (prefix /usr), strips the binaries as Debian does,
# adds the Debian documents and a control file whose dependencies dpkg-shlibdeps computes from
# the binaries, and prints the path of OUT_DIR/tolvalite_VERSION_ARCH.deb.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
if grep -Eq '^ZK_(SANITIZE|SANITIZE_THREAD|FUZZ):BOOL=ON$' "$build/CMakeCache.txt"; then
  echo "make-deb: $build is a sanitizer or fuzz build; package a release build" >&2
  exit 1
fi
changelog_version=$(sed -n '1s/^tolvalite (\([^)]*\)).*/\1/p' "$source_dir/package/changelog")
if [ "$changelog_version" != "$version" ]; then
  echo "make-deb: package/changelog is at $changelog_version, the project at $version:" \
    "add a changelog entry for $version" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
# The build's install_manifest.txt records the user's own `cmake --install` (README: how to
# uninstall); the staging install must not replace it.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$stage/manifest.kept"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
if [ -f "$stage/manifest.kept" ]; then mv "$stage/manifest.kept" "$manifest"; else rm -f "$manifest"; fi

# Debian's layout rules: documents under the package's name, compressed changelog, a
# machine-readable copyright file (which carries the licence texts).
doc=$root/usr/share/doc/tolvalite
install -m 0644 "$source_dir/package/copyright" "$doc/copyright"
gzip -9n -c "$source_dir/package/changelog" >"$doc/changelog.gz"
# The lintian warnings kept, each with its reason.
install -D -m 0644 "$source_dir/package/lintian-overrides" \
  "$root/usr/share/lintian/overrides/tolvalite"

# Binaries stripped as dh_strip does; modes as Debian expects (shared objects not executable).
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/tolvalite"
while IFS= read -r -d '' file; do
  if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
    if [ "$file" = "$root/usr/bin/tolvalite" ]; then
      strip --remove-section=.comment --remove-section=.note "$file"
    else
      strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file"
    fi
  fi
done < <(find "$root" -type f -print0)

# Dependencies from the binaries: dpkg-shlibdeps reads a debian/control of its own.
mkdir -p "$stage/debian" "$root/DEBIAN"
printf 'Source: tolvalite\n\nPackage: tolvalite\nArchitecture: any\n' >"$stage/debian/control"
mapfile -t binaries < <(find "$root/usr" -type f \( -name '*.so' -o -name '*.so.*' \
  -o -path '*/bin/*' \) | sort)
depends=$(cd "$stage" && dpkg-shlibdeps -O -l"$root/usr/lib/tolvalite" "${binaries[@]}" |
  sed -n 's/^shlibs:Depends=//p')

# The folders that are the package's own (named after it, and all below them), for postinst.
folders=$(cd "$root" && find usr -type d \( -name 'tolvalite*' -o -path '*/tolvalite*/*' \) |
  sort | sed 's|^|/|' | tr '\n' ' ')
sed "s|@ZK_PACKAGE_FOLDERS@|${folders% }|" "$source_dir/package/postinst.in" >"$root/DEBIAN/postinst"
chmod 0755 "$root/DEBIAN/postinst"

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<CONTROL
Package: tolvalite
Version: $version
Architecture: $arch
Maintainer: Zelvik <plugins@zelvik.audio>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Homepage: https://zelvik.audio/
Description: harmonics enhancer plug-in: LV2, CLAP and VST3 plug-ins, a renderer
 TolvaLite adds harmonics to a mix with four knobs, BASS, HIGH, SURROUND and
 TUBE, driving a 2x oversampled engine closed by a true-peak limiter.
 .
 This package holds the LV2, CLAP and VST3 plug-ins (mono and stereo, each
 with the editor's panel on X11) for Linux hosts, the TolvaLite component
 bundle, and the tolvalite command, which renders audio files through the
 bundle, checks it against the host contract, draws its panel and plays
 through it.
CONTROL

deb=$out/tolvalite_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
