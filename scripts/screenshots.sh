#!/usr/bin/env bash
# Pictures of Vestary's windows, taken from the real program on a sample data folder:
#
#     bash scripts/screenshots.sh        -> build/screenshots/*.png
#
# Builds vst, vst-cli and the plug-in if needed, makes a data folder with three tasks
# (Documents with a few archives, Photos with a large tree that backs up slowly, Projects
# never run), starts `vst --home DIR` under xvfb-run and drives it with xdotool. The file
# names are the ones the AppStream metainfo names. Needs xvfb-run, xdotool and ImageMagick
# (scripts/deps.sh installs them). The task properties pages and their dialogs come last,
# from a test of the dialogs that saves them.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo/build
shots=$build/screenshots

# Inside the X server: drive the program and take the pictures.
if [ "${1:-}" = --inside ]; then
  home=$2
  fail() { echo "screenshots: $*" >&2; exit 1; }
  # Dialogs carry the application's name after their own title.
  title() { echo "^$1( — Vestary 2\\.2)?\$"; }
  # The one visible window of that title; waits for it up to 20 seconds.
  window() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "$(title "$1")" | head -n1) || true
    [ -n "$id" ] || fail "no window \"$1\""
    echo "$id"
  }
  # Waits until the window titled so has closed.
  gone() {
    for _ in $(seq 50); do
      xdotool search --onlyvisible --name "$(title "$1")" >/dev/null || return 0
      sleep 0.2
    done
    fail "the window \"$1\" stayed open"
  }
  snap() { sleep 0.7; import -window "$1" "$shots/$2.png"; echo "  $2.png"; }
  keys() {
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    shift
    xdotool key --delay 150 "$@"
  }

  # Its log lines and the X server's end would only clutter the output.
  "$build/bin/vst" --home "$home" 2>"$(dirname "$home")/vst-stderr.log" &
  vst=$!
  # The Photos run is still going at the end: vst stops it at a safe point on SIGTERM.
  stop() {
    kill "$vst" 2>/dev/null || return 0
    for _ in $(seq 100); do
      kill -0 "$vst" 2>/dev/null || return 0
      sleep 0.2
    done
    echo "screenshots: vst did not end within 20 s of SIGTERM; killed" >&2
    kill -KILL "$vst" 2>/dev/null || true
  }
  trap stop EXIT

  main=$(window "Vestary 2.2")
  # The tip of the day opens by itself when the window is first activated; with no
  # window manager here, giving it the focus is what activates it.
  xdotool windowsize --sync "$main" 1000 600
  xdotool windowfocus "$main"
  tip=$(window "Tip of the day")
  snap "$tip" tip-of-the-day
  keys "$tip" Escape
  gone "Tip of the day"

  # Task view with the first task (Documents, sorted by name) selected.
  keys "$main" Home
  snap "$main" main-window-tasks

  # Its archives; the newest one selected, then tested: a line in the messages window.
  keys "$main" alt+w
  keys "$main" End
  snap "$main" main-window-archives
  # Through the File menu: Alt+T also opens the hidden Task menu, so the key is ambiguous.
  keys "$main" alt+f Down Down Return
  messages=$(window "Information")
  snap "$messages" messages
  keys "$messages" Escape
  gone "Information"

  # Back to the tasks ("..." heads the archive view), then Photos backs up slowly.
  keys "$main" Home Return
  keys "$main" Home Down
  keys "$main" alt+s
  # Long enough for the progress bar to show; the run itself takes much longer.
  sleep 6
  snap "$main" main-window-running

  keys "$main" ctrl+s
  settings=$(window "Settings")
  snap "$settings" settings
  keys "$settings" Escape
  gone "Settings"

  # Help menu, last item: About Vestary...
  keys "$main" alt+h Up Return
  about=$(window "About Vestary")
  snap "$about" about
  keys "$about" Escape
  gone "About Vestary"
  exit 0
fi

for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing; run scripts/deps.sh" >&2; exit 1; }
done

# The three programs, built if needed (cheap when they are up to date).
[ -f "$build/CMakeCache.txt" ] || cmake --preset default -S "$repo" >/dev/null
cmake --build "$build" --target vst vst-cli Opticum -j2 >/dev/null

work=$(mktemp -d /tmp/vst.XXXXXX)
trap 'rm -rf "$work"' EXIT
home=$work/data
cli() { "$build/bin/vst-cli" "$@" --home "$home" >/dev/null 2>>"$work/cli.log" || { cat "$work/cli.log"; exit 1; }; }

# Documents: a small tree, backed up once; earlier months' archives beside it.
documents=$work/ann/Documents
mkdir -p "$documents/Letters" "$documents/Invoices"
for i in $(seq 1 12); do
  printf 'Letter %s\nDear Ann,\n' "$i" >"$documents/Letters/letter-$i.txt"
  head -c $((i * 20000)) /dev/urandom >"$documents/Invoices/invoice-$i.pdf"
done
cli task add Documents --include "$documents" --exclude '*.tmp' --schedule "daily 02:30" --max-size 500
cli run Documents
archive=$(find "$home/Archives/Documents" -name '*.zip' | head -n1)
suffix=$(basename "$archive" .zip | sed 's/.*\(..-..\)$/\1/')
prefix=$(basename "$archive" .zip | sed 's/..-..$//')
for month in 1 2 3; do
  older=$(date -d "$month months ago" +%y-%m)
  [ "$older" = "$suffix" ] && continue
  cp "$archive" "$home/Archives/Documents/$prefix$older.zip"
  touch -d "$month months ago" "$home/Archives/Documents/$prefix$older.zip"
done

# Photos: large, incompressible and packed at the highest level, so a run takes a while.
photos=$work/ann/Photos
for album in 2022 2023 2024; do
  mkdir -p "$photos/$album"
  for i in $(seq 1 60); do
    head -c 2000000 /dev/urandom >"$photos/$album/IMG_$i.jpg"
  done
done
cli task add Photos --include "$photos" --schedule "weekday 7 03:00" --level 9
# The window shows a run's progress beside the task's newest archive: give it one.
mkdir -p "$home/Archives/Photos"
cp "$archive" "$home/Archives/Photos/Photos$(date -d '1 month ago' +%y-%m).zip"
touch -d '1 month ago' "$home/Archives/Photos/"*.zip

# Projects: never run.
mkdir -p "$work/ann/Projects/vestary"
printf 'int main() { return 0; }\n' >"$work/ann/Projects/vestary/main.cpp"
cli task add Projects --include "$work/ann/Projects" --exclude 'build' --schedule "monthly 1 04:00"

rm -rf "$shots"
mkdir -p "$shots"
echo "screenshots into $shots:"
xvfb-run -a -s "-screen 0 1280x800x24" bash "${BASH_SOURCE[0]}" --inside "$home"

# The task properties pages and their dialogs, grabbed by a test of the dialogs that is
# switched off in ordinary runs.
cmake --build "$build" --target test_ui_dialogs -j2 >/dev/null
VST_SCREENSHOT_DIR=$shots xvfb-run -a "$build/tests/test_ui_dialogs" \
  --gtest_also_run_disabled_tests --gtest_filter='*SaveScreenshots*' >/dev/null
ls "$shots"
