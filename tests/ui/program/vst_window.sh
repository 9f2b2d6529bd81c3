#!/usr/bin/env bash
# vst on a display shows its window "Vestary 2.2"; with a notification area "/hide" starts
# with no visible window, and a second start brings it back and exits 0.
set -u
bin=$1
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || exit 77
if [ -z "${VST_UNDER_XVFB:-}" ]; then
  VST_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
unset QT_QPA_PLATFORM

# Waits up to 60 s for a visible (or, with "any", any) window titled exactly Vestary 2.2
# (or with the title given second): a program built with sanitizers on a loaded machine
# can take long to start.
visible_window() {
  local flags=(--onlyvisible)
  [ "${1:-}" = any ] && flags=()
  for _ in $(seq 600); do
    id=$(xdotool search "${flags[@]}" --name "${2:-^Vestary 2\.2\$}" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

data=$root/data
mkdir -p "$data"
printf '[Form]\nTipDay=0\n' > "$data/vst.ini"
"$bin/vst" --home "$data" > "$root/first.log" 2>&1 &
pids+=($!)
# Without a task the assistant comes first; skipping it opens the window and makes nothing.
assistant=$(visible_window shown '^Welcome to Vestary') ||
  fail "no first-start assistant: $(cat "$root/first.log")"
xdotool windowfocus --sync "$assistant" key Escape
window=$(visible_window) || fail "no visible window titled 'Vestary 2.2': $(cat "$root/first.log")"
[ -z "$(ls -A "$data/Tasks" 2>/dev/null)" ] || fail "skipping the assistant left a task"

kill "${pids[0]}"
wait "${pids[0]}"
status=$?
[ "$status" = 0 ] || fail "SIGTERM ended the program with $status"

# With a notification area (trayer), "/hide" starts with no visible window; a second
# start brings it back and ends at once.
command -v trayer >/dev/null || exit 77
trayer --align right --widthtype pixel --width 64 --heighttype pixel --height 24 &
pids+=($!)
# The notification area is there once trayer owns the system tray selection.
tray_up() {
  for _ in $(seq 300); do
    python3 - <<'PY' 2>/dev/null && return 0
import ctypes, ctypes.util, sys
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = x.XOpenDisplay(None)
owner = x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0))
sys.exit(0 if display and owner else 1)
PY
    sleep 0.1
  done
  return 1
}
tray_up || fail "trayer did not take the system tray"
hidden=$root/hidden
mkdir -p "$hidden"
printf '[Form]\nTipDay=0\n' > "$hidden/vst.ini"
"$bin/vst" /hide --home "$hidden" > "$root/hide.log" 2>&1 &
pids+=($!)
visible_window any >/dev/null || fail "/hide made no window at all: $(cat "$root/hide.log")"
sleep 1
xdotool search --onlyvisible --name '^Vestary 2\.2$' >/dev/null && fail "/hide showed the window"
kill -0 "${pids[2]}" || fail "/hide ended the program"
timeout 20 "$bin/vst" --home "$hidden" > "$root/second.log" 2>&1
status=$?
[ "$status" = 0 ] || fail "the second start exited $status: $(cat "$root/second.log")"
visible_window >/dev/null || fail "the second start did not bring the window back"
[ "$(xdotool search --onlyvisible --name '^Vestary 2\.2$' | wc -l)" = 1 ] || fail "a second window appeared"
echo "ok"
