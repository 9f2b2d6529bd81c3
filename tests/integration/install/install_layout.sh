#!/usr/bin/env bash
# Installs into a temporary DESTDIR and uses the installed programs as a new user would:
# the layout, the data folder outside the program folder, task add, a backup and a
# restore byte for byte, and the desktop, manual and service files.
set -euo pipefail
source_dir=$1 build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

root=$work/root
DESTDIR=$root cmake --install "$build_dir" --prefix /usr >/dev/null
program=$root/usr/lib/vestary

# The program folder and the links.
for file in vst vst-cli Opticum.plu INSTALLED images/info.gif; do
  [ -e "$program/$file" ] || fail "missing lib/vestary/$file"
done
for link in vst vst-cli; do
  [ "$(readlink "$root/usr/bin/$link")" = "../lib/vestary/$link" ] || fail "bin/$link is not a link into lib/vestary"
done
for file in share/man/man1/vst.1.gz share/man/man1/vst-cli.1.gz share/man/man5/vestary-task.5.gz \
  share/applications/vestary.desktop share/metainfo/io.github.vestary.Vestary.metainfo.xml \
  share/bash-completion/completions/vst-cli lib/systemd/user/vestary.service; do
  [ -f "$root/usr/$file" ] || fail "missing usr/$file"
done
# The launcher's icon: scalable, and rendered at the usual sizes when the build could.
[ -f "$root/usr/share/icons/hicolor/scalable/apps/vestary.svg" ] || fail "missing the scalable icon"
if command -v rsvg-convert >/dev/null; then
  for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/vestary.png
    [ -f "$png" ] || fail "missing the ${size}x${size} icon"
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4, $7*256+$8}')
    [ "$width $height" = "$size $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
  done
fi
"$root/usr/bin/vst-cli" --version | grep -qx 'vst-cli [0-9.]*' || fail "vst-cli --version"
"$root/usr/bin/vst" --version | grep -qx 'vst [0-9.]*' || fail "vst --version"

before=$(cd "$program" && find . | sort)

# A new user with an empty home, through the links in bin.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
cli=$root/usr/bin/vst-cli
data=$XDG_DATA_HOME/vestary
src=$work/src
mkdir -p "$src/sub/deeper" "$src/empty"
printf 'hello\n' >"$src/a.txt"
head -c 300000 /dev/urandom >"$src/sub/random.bin"
printf 'x%.0s' {1..5000} >"$src/sub/deeper/repeat.txt"
printf 'not this\n' >"$src/skip.tmp"
ln -s a.txt "$src/link"
printf 'pass word\n' >"$work/password"

"$cli" task add Docs --include "$src" --exclude '*.tmp' --schedule 'daily 02:30' \
  --password-file "$work/password" || fail "task add"
[ -f "$data/Tasks/Docs.ini" ] || fail "the task file is not in \$XDG_DATA_HOME/vestary/Tasks"
grep -q 'pass word' "$data/Tasks/Docs.ini" && fail "the password is stored readable"
"$cli" run Docs || fail "run"
archive=$(find "$data/Archives/Docs" -name 'Docs*.zip')
[ -n "$archive" ] || fail "no archive in $data/Archives/Docs"
unzip -tq -P 'pass word' "$archive" >/dev/null || fail "unzip -t"

"$cli" restore "$archive" --to "$work/restored" --password-file "$work/password" || fail "restore"
rm "$src/skip.tmp"
diff -r --no-dereference "$src" "$work/restored/${src#/}" || fail "the restored tree differs"
[ "$(readlink "$work/restored/${src#/}/link")" = a.txt ] || fail "the link was not restored as a link"

# Nothing was written into the installed program folder.
after=$(cd "$program" && find . | sort)
[ "$before" = "$after" ] || fail "written into the program folder: $(comm -13 <(echo "$before") <(echo "$after"))"

# Manual pages render without warnings.
if command -v man >/dev/null; then
  for page in man1/vst.1 man1/vst-cli.1 man5/vestary-task.5; do
    warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/$page.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/vestary.desktop" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.vestary.Vestary.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate"
fi
# The metainfo's screenshots are the pictures the screenshots script takes.
taken=$(sed -n 's/^ *snap "[^"]*" \([a-z-]*\)$/\1/p' "$source_dir/scripts/screenshots.sh" | sort)
named=$(sed -n 's|.*<image>.*/\([a-z-]*\)\.png</image>.*|\1|p' "$source_dir/packaging/io.github.vestary.Vestary.metainfo.xml" | sort)
[ -n "$named" ] && [ "$taken" = "$named" ] || fail "metainfo screenshots ($named) differ from the script's pictures ($taken)"
if command -v systemd-analyze >/dev/null; then
  unit=$root/usr/lib/systemd/user/vestary.service
  grep -qx 'ExecStart=/usr/bin/vst --headless' "$unit" || fail "the unit does not start the installed vst --headless"
  # Verified with the program where DESTDIR put it.
  mkdir -p "$work/unit"
  sed "s|^ExecStart=/usr|ExecStart=$root/usr|" "$unit" >"$work/unit/vestary.service"
  out=$(systemd-analyze verify --man=no "$work/unit/vestary.service" 2>&1) || fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
fi
bash -n "$root/usr/share/bash-completion/completions/vst-cli" || fail "bash completion"
echo "install layout, data folder, backup and restore: all well"
