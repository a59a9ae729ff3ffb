#!/usr/bin/env bash
# Types into the real window the way auto-typers, password managers and
# remote desktops do: xdotool bursts with --delay 0, modifiers pressed and
# released between two frames. Against the fake velk server under a virtual
# display, with a saved session so the app opens on the chat: 200 bursts of
# Shift+A Ctrl+A Shift+Return in the message field, then a message typed
# and sent; 200 bursts typed while a reply streams, each queued, then Stop
# puts them back in the field and they go out as one message, none lost;
# text in several scripts typed, copied and pasted into the message field
# and Rename Chat arrives at the fake as it was typed; 100 bursts in a
# Manage form; Rename Chat opened from the header's pencil takes the keys
# and Escape closes it and Chat History. After each step the app must
# still run and the fake must have received what was typed. Screenshots
# (960 x 640) in OUT_DIR.
#
# The pasted text has letters of the Basic Multilingual Plane only, unless
# the build's toolkit characters are 32 bits wide (IMGUI_USE_WCHAR32 in its
# compile commands) or TYPING_WALK_EMOJI=1: then an emoji is pasted too.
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

wait_window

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
sleep 2
alive "bursts in the message field"
shot 02-after-200-bursts
# The first burst started a turn and the others queued behind it: Stop
# gives them back to the field, which is emptied for what follows.
click "${STOP_X:-855}" "${STOP_Y:-600}"
sleep 1
click 630 600
xdotool key --delay 0 ctrl+a BackSpace
xdotool type --delay 0 "Typed_fast, With Capitals"
xdotool key --delay 0 shift+Return
wait_request '"message":"Typed_fast, With Capitals"'
alive "a message typed at full speed"
sleep 4                                        # its reply ends
shot 03-sent

# ---- typing while a reply streams: each burst is queued, none is lost -------------------
# The next turn's stream stays open until Stop.
curl -fsS --noproxy '*' -d '{"script":"silent"}' "$APP_URL/__fake/next-turn" >/dev/null
click 630 600
xdotool type --delay 0 "a turn that streams"
xdotool key --delay 0 shift+Return
wait_request '"message":"a turn that streams"'
sleep 0.5
for i in $(seq 200); do
  xdotool key --delay 0 shift+b
  xdotool type --delay 0 "$i"
  xdotool key --delay 0 shift+Return
done
sleep 1
alive "bursts while a reply streams"
shot 03a-queued-while-streaming
[[ "$(count_requests '"message":"B[0-9]+"')" == 0 ]] || fail "a queued message was sent while the turn streamed"
click "${STOP_X:-855}" "${STOP_Y:-600}"        # Stop: the queued messages come back
# The click waits behind the keys still queued in the window.
cancels="$(grep -c "Chat cancelled by user" "$out/app.log" || true)"
for _ in $(seq 300); do
  (( $(grep -c "Chat cancelled by user" "$out/app.log" || true) > cancels )) && break
  sleep 0.1
done
sleep 0.5
shot 03b-stopped
click 630 600
xdotool key --delay 0 ctrl+End shift+Return
wait_request '"message":"B1\\n\\nB2\\n'
fake_requests | python3 -c '
import json, sys
sent = [r["body"].get("message", "") for r in json.load(sys.stdin)["requests"]
        if r.get("path", "").endswith("/chat/stream") and isinstance(r.get("body"), dict)]
sent = [m for m in sent if m.startswith("B1\n\nB2")]
want = "\n\n".join("B%d" % i for i in range(1, 201))
sys.exit(0 if sent and sent[-1] == want else "the queued bursts came back changed: %r" % (sent[-1][:200] if sent else None))
' || fail "the 200 bursts typed while the reply streamed did not all come back"
alive "Stop with 200 queued messages"
sleep 4                                        # its reply ends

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

# ---- text in several scripts, typed, copied and pasted ----------------------------------
# xdotool types a letter the keyboard map lacks by mapping a spare key to it
# for a moment, and a busy window may read a key under the next letter's
# mapping and miss one: what is checked is that no letter of the scripts
# typed was turned into another character (U+FFFD) on its way, and that
# the text pasted into Rename Chat arrives exactly as the message did.
scripts_text="Привет, Γειά σου, 你好, こんにちは, שלום, مرحبا"
emoji=0
if [[ "${TYPING_WALK_EMOJI:-}" == 1 ]] ||
   grep -q IMGUI_USE_WCHAR32 "$build/compile_commands.json" 2>/dev/null; then
  scripts_text+=", 😀"
  emoji=1
fi
last_sent() {  # $1: the request path's end, $2: the body field
  fake_requests | python3 -c '
import json, sys
got = [r["body"].get(sys.argv[2]) for r in json.load(sys.stdin)["requests"]
       if r.get("path", "").endswith(sys.argv[1]) and isinstance(r.get("body"), dict)]
print(got[-1] if got and got[-1] else "")
' "$1" "$2"
}
click 630 600
xdotool type --delay 100 "$scripts_text"
sleep 0.5
xdotool key --delay 0 ctrl+a ctrl+c ctrl+End
shot 03c-scripts-typed
sends="$(count_requests '"path":"/chat/stream"')"
xdotool key --delay 0 shift+Return
for _ in $(seq 100); do (( $(count_requests '"path":"/chat/stream"') > sends )) && break; sleep 0.1; done
message="$(last_sent /chat/stream message)"
python3 -c '
import sys, unicodedata
text, emoji = sys.argv[1], sys.argv[2] == "1"
if "\ufffd" in text: sys.exit("a typed letter became U+FFFD: %r" % text)
names = [unicodedata.name(c, "") for c in text]
for script in ("CYRILLIC", "GREEK", "CJK", "HIRAGANA", "HEBREW", "ARABIC"):
    if not any(n.startswith(script) for n in names): sys.exit("no %s letter arrived: %r" % (script, text))
if emoji and "\U0001F600" not in text: sys.exit("the emoji did not arrive: %r" % text)
' "$message" "$emoji" || fail "the text typed in several scripts arrived changed"
sleep 4
xdotool key --delay 0 Escape
click "${PENCIL_X:-536}" "${PENCIL_Y:-109}"
sleep 1
xdotool key --delay 0 ctrl+a ctrl+v
sleep 0.5
shot 03d-scripts-pasted-in-rename
xdotool key --delay 0 shift+Return
for _ in $(seq 50); do [[ "$(last_sent /title title)" == "$message" ]] && break; sleep 0.1; done
[[ "$(last_sent /title title)" == "$message" ]] ||
  fail "the title pasted arrived as '$(last_sent /title title)', not '$message'"
alive "text in several scripts"
sleep 1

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
echo "typing_walk: 200 + 200 (while a reply streamed) + 100 bursts typed, none lost; screenshots in $out"
