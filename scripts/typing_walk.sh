#!/usr/bin/env bash
# Types into the real window the way auto-typers, password managers and
# remote desktops do: xdotool bursts with --delay 0, modifiers pressed and
# released between two frames. Against the fake velk server under a virtual
# display, with a saved session so the app opens on the chat: 200 bursts of
# Shift+A Ctrl+A Shift+Return in the message field, then a message typed
# and sent; 100 bursts in a Manage form; Rename Chat opened from the
# header's pencil takes the keys and Escape closes it and Chat History.
# After each step the app must still run and the fake must have received
# what was typed. Screenshots (960 x 640) in OUT_DIR.
# Usage: typing_walk.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"

fail() {
  echo "typing_walk: $*" >&2
  [[ -f "$out/app.log" ]] && tail -n 20 "$out/app.log" >&2
  exit 1
}
# shellcheck source=walk_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/walk_common.sh"
rm -f "$out"/*.png "$out/app.log"

start_fake --approve-after-ms 0 --pace-ms 5 --write-session "$XDG_CONFIG_HOME/ordyn-velk"
export LOG_FILE="$out/app.log" LOG_LEVEL=info
start_app "$build/gui/ordyn-velk-gui"
app_pid="${pids[-1]}"

win=""
for _ in $(seq 100); do
  win="$(app_window)"
  [[ -n "$win" ]] && break
  sleep 0.1
done
[[ -n "$win" ]] || fail "no window"

shot() { import -window "$win" "$out/$1.png"; }
alive() { kill -0 "$app_pid" 2>/dev/null || fail "the app stopped ($1)"; }
click() { click_at --window "$win" "$1" "$2"; sleep 0.3; }
# Waits until the fake received a request whose JSON entry matches $1.
wait_request() {
  for _ in $(seq $(( ${2:-15} * 10 ))); do
    fake_requests | grep -qE "$1" && return 0
    sleep 0.1
  done
  fail "the fake received no request matching '$1'"
}
count_requests() { fake_requests | grep -oE "$1" | wc -l; }

for _ in $(seq 100); do grep -q "Reconnected" "$out/app.log" 2>/dev/null && break; sleep 0.1; done
sleep 1
shot 01-chat

# ---- the message field ------------------------------------------------------------
click 630 600
for _ in $(seq 200); do
  xdotool key --delay 0 shift+a ctrl+a shift+Return
done
sleep 4                                        # the turns the bursts sent end
alive "bursts in the message field"
shot 02-after-200-bursts
click 630 600
xdotool type --delay 0 "Typed_fast, With Capitals"
xdotool key --delay 0 shift+Return
wait_request '"message":"Typed_fast, With Capitals"'
alive "a message typed at full speed"
sleep 4                                        # its reply ends
shot 03-sent

# ---- Rename Chat from the pencil takes the keys; Escape closes it -----------------------
xdotool key --delay 0 Escape
click "${PENCIL_X:-536}" "${PENCIL_Y:-109}"
sleep 1
shot 04-rename-open
xdotool type --delay 0 "Renamed by keys"
sleep 0.3
shot 05-rename-typed
xdotool key --delay 0 shift+Return
wait_request '"title":"Renamed by keys"'
[[ "$(count_requests '"message":"Renamed by keys"')" == 0 ]] || fail "the title went to the agent"
alive "Rename Chat"
sleep 1
click "${PENCIL_X:-536}" "${PENCIL_Y:-109}"
xdotool type --delay 0 "never sent"
xdotool key --delay 0 Escape
sleep 0.5
shot 06-rename-escaped
[[ "$(count_requests 'never sent')" == 0 ]] || fail "Escape sent something"
click "${HISTORY_X:-565}" "${HISTORY_Y:-109}"
sleep 1
shot 07-history-open
xdotool key --delay 0 Escape
sleep 0.5
shot 08-history-escaped
alive "Escape"

# ---- a Manage form ---------------------------------------------------------------------
click 752 37                                  # Manage
sleep 1
click "${FORM_X:-741}" "${FORM_Y:-342}"       # Memory: the key field
for _ in $(seq 100); do
  xdotool key --delay 0 shift+a ctrl+a shift+Return
done
xdotool type --delay 0 "form_text With Caps"
sleep 1
alive "bursts in a Manage form"
shot 09-manage-form
sizes="$(identify -format '%wx%h\n' "$out"/0*.png | sort -u)"
[[ "$sizes" == 960x640 ]] || fail "screenshots are not all 960 x 640: $sizes"
echo "typing_walk: 200 + 100 bursts typed, the app ran throughout; screenshots in $out"
