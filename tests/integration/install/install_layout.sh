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
