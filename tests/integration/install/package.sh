#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it without installing it: its name, its
# computed dependencies and that its files are exactly the install layout.
set -euo pipefail
source_dir=$1 build_dir=$2
command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null) || fail "cpack"
version=$(sed -n 's/^project(Vestary VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
deb=$work/out/vestary_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

info=$(dpkg-deb -I "$deb")
echo "$info"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for library in libqt6core6 libsodium23 zlib1g libssl3 libburn4 libisofs6 libisoburn1; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The package holds what cmake --install lays out, under /usr.
DESTDIR=$work/root cmake --install "$build_dir" --prefix /usr >/dev/null
expected=$(cd "$work/root" && find . ! -type d | sort)
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$expected" = "$packaged" ] || fail "package and install layout differ: $(diff <(echo "$expected") <(echo "$packaged"))"

# Lintian's errors (not its warnings) must be zero where lintian is installed.
if command -v lintian >/dev/null; then
  errors=$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep '^E:' || true)
  [ -z "$errors" ] || fail "lintian errors: $errors"
fi
echo "package $(basename "$deb"): dependencies computed, files match the install layout, no lintian errors"
