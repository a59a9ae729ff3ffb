#!/usr/bin/env bash
# Walks the main road of the real app against the fake velk server under a
# virtual display, as a person would with the mouse and keyboard (xdotool):
# sign in, pick the running velk server, the deployment, the agent, open
# the chat, send one message and get one streamed reply, approve one file
# write, open the chat "Pictures" and load one picture. Checks what the fake
# received, that the file landed in a private SANDBOX_ROOT, and saves a
# 960 x 640 screenshot of every step in OUT_DIR.
# Usage: walk_fake.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"

fail() {
  echo "walk_fake: $*" >&2
  [[ -f "$out/app.log" ]] && tail -n 20 "$out/app.log" >&2
  shot failure || true
  exit 1
}
# shellcheck source=walk_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/walk_common.sh"
rm -f "$out"/*.png "$out/app.log" "$out/requests.json"

# ---- the fake and the app ---------------------------------------------------
start_fake --approve-after-ms 0 --pace-ms 5
export LOG_FILE="$out/app.log" LOG_LEVEL=info
start_app "$build/gui/ordyn-velk-gui"

wait_window

# ---- helpers ----------------------------------------------------------------
shot() { import -window "$win" "$out/$1.png"; }
click() { click_at --window "$win" "$1" "$2"; sleep 0.2; }
# Waits until the app's log has a line matching $1 (at most $2 seconds).
wait_log() {
  for _ in $(seq $(( ${2:-15} * 10 ))); do
    grep -qE "$1" "$out/app.log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no log line matching '$1'"
}
requests() { fake_requests; }
# Waits until the fake received a request whose JSON entry matches $1.
wait_request() {
  for _ in $(seq $(( ${2:-15} * 10 ))); do
    requests | grep -qE "$1" && return 0
    sleep 0.1
  done
  fail "the fake received no request matching '$1'"
}
# Clicks at $1,$2 until the app's log (log) or the fake (request) shows $4:
# on a busy machine a click can land before the frame that shows its target.
click_until() {
  local x="$1" y="$2" where="$3" pattern="$4"
  for _ in 1 2 3 4 5; do
    click "$x" "$y"
    for _ in $(seq 30); do
      if [[ "$where" == log ]]; then
        grep -qE "$pattern" "$out/app.log" 2>/dev/null && return 0
      else
        requests | grep -qE "$pattern" && return 0
      fi
      sleep 0.1
    done
  done
  fail "clicking $x,$y never led to '$pattern'"
}

# Positions are those of the 960 x 640 window; the log and the fake's
# request record tell when each step has landed.
sleep 1.5
shot 01-sign-in
click_until 480 322 log "Starting login"          # Login
sleep 0.8
shot 02-device-code
wait_log "Found 2 velk server" 30                # the first poll comes after 5 s
sleep 0.8
shot 03-velk-servers

click_until 877 256 log "Connecting to velk-main"  # Connect: velk-main
wait_log "Connected to velk-main"
sleep 0.8
shot 04-deployments

click_until 863 308 log "Connecting to acme-prod"  # Connect: acme-prod
wait_log "Connected to acme-prod"
sleep 0.8
shot 05-agents

click_until 904 206 log "Agent: Atlas"            # Select: Atlas
sleep 1
shot 06-chat

click 630 600                                    # the composer
xdotool type --delay 20 "hello"
click_until 904 594 request '"message":"hello"'   # Send
sleep 2
shot 07-streamed-reply

click 630 600
xdotool type --delay 20 "please write a note"
click_until 904 594 request '"message":"please write a note"'
sleep 1.5
shot 08-approval
click_until 781 406 request '"approved":true'  # Allow
sleep 1
shot 09-file-written

# The chat "Pictures": nothing is fetched until a picture is clicked.
opened=0
for y in 199 235 271; do                         # "Pictures" in the chat list
  click 175 "$y"
  sleep 1
  if requests | grep -q '"path":"/chats/chat-pictures/messages"'; then opened=1; break; fi
done
((opened)) || fail "the chat Pictures did not open"
sleep 1.5
shot 10-pictures-before
requests | grep -q '"path":"/pictures/' && fail "a picture was fetched before any click"
click_until 418 324 request '"path":"/pictures/hop/2"'  # Load picture: "Two hops"
wait_request '"path":"/pictures/hop/0"'
sleep 1.5
shot 11-picture-loaded
[[ "$(requests | grep -o '"path":"/pictures/[^"]*"' | sort -u | tr '\n' ' ')" == \
   '"path":"/pictures/hop/0" "path":"/pictures/hop/1" "path":"/pictures/hop/2" ' ]] ||
  fail "other pictures than the one clicked were fetched"

click 822 37                                     # Settings
sleep 0.5
click 752 37                                     # Manage
sleep 1
shot 12-settings-and-manage

# ---- what happened ------------------------------------------------------------
requests >"$out/requests.json"
for path in /oauth/device/code /oauth/token /api/auth/discover /auth/login /auth/deployments \
            /auth/deployments/dep-acme-prod/connect /agents/agent-atlas/activate /chat/stream; do
  grep -q "\"path\":\"$path\"" "$out/requests.json" || fail "the fake never received $path"
done
grep -q '"approved":true' "$out/requests.json" || fail "the file write was not approved"
grep -q '"success":true' "$out/requests.json" || fail "the file write did not succeed"
note="$SANDBOX_ROOT/fake-velk-note.md"
[[ -f "$note" ]] || fail "no $note"
head -n1 "$note" | grep -q "Note from the fake velk server" || fail "unexpected content in $note"
sizes="$(identify -format '%wx%h\n' "$out"/[01]*.png | sort -u)"
[[ "$sizes" == 960x640 ]] || fail "screenshots are not all 960 x 640: $sizes"
echo "walk_fake: signed in, connected, chatted, approved a file write, loaded a picture; screenshots in $out"
