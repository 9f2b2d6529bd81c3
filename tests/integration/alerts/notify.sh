#!/usr/bin/env bash
# A run that ends with errors shows exactly one desktop notification and a clean run none;
# the alert command, whose path holds spaces and quotes, gets the task name, the result and
# the log path; clicking the notification of a run of the program opens the log.
set -u
bin=$1
for tool in dbus-run-session dbus-monitor dbus-send dunst dunstctl xvfb-run; do
  command -v "$tool" >/dev/null || exit 77
done
if [ -z "${VST_ALERTS_INNER:-}" ]; then
  VST_ALERTS_INNER=1 exec dbus-run-session -- \
    xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "$@"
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
# Waits up to 30 s for a command to succeed.
wait_for() {
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
unset QT_QPA_PLATFORM

dunst > "$root/dunst.log" 2>&1 &
pids+=($!)
server_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
    grep -q 'boolean true'
}
wait_for server_up || fail "dunst did not serve notifications: $(cat "$root/dunst.log")"
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  > "$root/monitor.log" 2>&1 &
pids+=($!)
wait_for test -s "$root/monitor.log" || fail "dbus-monitor recorded nothing"
notifies() { grep -c 'member=Notify' "$root/monitor.log"; }

data=$root/data
mkdir -p "$data/Tasks" "$root/src" "$root/out"
echo hello > "$root/src/a.txt"
command_dir="$root/alert \"cmd\" it's \$HOME"
mkdir -p "$command_dir"
command="$command_dir/my alert \"x\".sh"
printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >> "%s"\n' "$root/calls.txt" > "$command"
chmod +x "$command"
# Normal priority: at the default idle one a busy machine starves the runs.
printf '[System]\nOption_priority=3\nOption_alert_command=%s\n' "$command" > "$data/vst.ini"
task() { # name, then include entries
  local name=$1; shift
  printf '[Parameters]\nArcName=%s\nDTFormat=0\nTargetPath=%s\nIsWarning=0\n[Include]\n' \
    "$name" "$root/out" > "$data/Tasks/$name.ini"
  local i=0
  for entry in "$@"; do printf '%d=~%s\n' $i "$entry" >> "$data/Tasks/$name.ini"; i=$((i + 1)); done
}
task Good "$root/src"
task Bad "$root/src" "$root/missing"

"$bin/vst-cli" run Good --home "$data" > "$root/good.log" 2>&1 ||
  fail "the clean run did not succeed: $(cat "$root/good.log")"
"$bin/vst-cli" run Bad --home "$data" > "$root/bad.log" 2>&1
[ $? = 1 ] || fail "the failed run did not exit 1: $(cat "$root/bad.log")"
# What dbus-monitor saw reaches its file; the alert command was started detached.
notified() { [ "$(notifies)" -ge 1 ]; }
wait_for notified
wait_for test -s "$root/calls.txt"
[ "$(notifies)" = 1 ] || fail "expected one Notify, got $(notifies): $(cat "$root/monitor.log")"
grep -qF 'string "Backup "Bad": Errors"' "$root/monitor.log" ||
  fail "the notification does not name the task and result: $(cat "$root/monitor.log")"
grep -A1 -F 'string "Backup "Bad": Errors"' "$root/monitor.log"
printf '3\nBad\nErrors\n%s\n' "$data/log.html" > "$root/expected.txt"
cmp -s "$root/calls.txt" "$root/expected.txt" ||
  fail "the alert command got: $(cat "$root/calls.txt" 2>/dev/null)"

# The program, headless, runs a task due a minute ago; clicking its notification opens the
# log (headless, the path is written on standard error).
dunstctl close-all
task Late "$root/missing"
printf '[Schedule]\n0=~-1,%s,0,0,0\n' "$(date -d '-1 minute' +%H:%M:%S)" >> "$data/Tasks/Late.ini"
"$bin/vst" --headless --home "$data" > "$root/vst.log" 2>&1 &
pids+=($!)
two_notifies() { [ "$(notifies)" = 2 ]; }
wait_for two_notifies || fail "no notification of the scheduled run: $(cat "$root/vst.log")"
grep -qF 'string "Backup "Late": Errors"' "$root/monitor.log" || fail "wrong notification"
opened() { grep -qxF "$data/log.html" "$root/vst.log"; }
dunstctl action 0
wait_for opened || fail "clicking the notification did not open the log: $(cat "$root/vst.log")"
echo "ok"
