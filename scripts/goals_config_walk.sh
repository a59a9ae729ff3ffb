#!/usr/bin/env bash
# A new user's walk through the Manage window's Goals and Config tabs, in the
# real window under a virtual display, against the runnable fake velk
# server: create a goal from a template, find it in the Goals tab, approve
# it, run it and watch its step output arrive in Goal Detail; then choose a
# provider and a model in Config and see the boxes show them after the
# reload. The pointer is driven with xdotool; widgets are found by their ids
# through the probe's --items file. Checks the requests the fake recorded
# and saves a screenshot after each step.
#
# Usage: goals_config_walk.sh PROBE OUT_DIR
# Environment (defaults in brackets):
#   FAKE_CMD       starts the fake and prints its address [make -s fake-server]
#   FAKE_REQUESTS  the fake's path listing the requests it received, as a JSON
#                  array of {"method", "path", "body"} [/_fake/requests]
#   FAKE_AGENT_ID  the agent the saved session opens [agent-1]
set -euo pipefail
probe="$(realpath "$1")"; out="$(realpath -m "$2")"
repo="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$out"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "goals_config_walk: $*" >&2; exit 1; }

# A display of our own.
display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 & pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The fake velk server, and its address.
(cd "$repo" && ${FAKE_CMD:-make -s fake-server}) >"$work/fake.log" 2>&1 & pids+=($!)
base=""
for _ in $(seq 300); do
  base="$(grep -oE 'http://127\.0\.0\.1:[0-9]+' "$work/fake.log" | head -n1 || true)"
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "$base" ] || fail "the fake printed no address: $(cat "$work/fake.log")"
requests_url="$base${FAKE_REQUESTS:-/_fake/requests}"

# A private home with a saved session, so the app opens on the chat screen.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" ORDYN_CLIENT_HOME="$work/client"
export LOG_FILE=off LIBGL_ALWAYS_SOFTWARE=1 ORDYN_RELEASE_BASE_URL="http://127.0.0.1:9"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ordyn-velk"
printf 'theme_mode = "Dark"\nshow_thinking = true\n' >"$XDG_CONFIG_HOME/ordyn-velk/gui-settings.toml"
cat >"$XDG_CONFIG_HOME/ordyn-velk/session.json" <<EOF
{
  "velk_server_url": "$base",
  "velk_server_subdomain": "velk-fake",
  "session_token": "walk-token",
  "agent_id": "${FAKE_AGENT_ID:-agent-1}",
  "user_name": "walker@example.com"
}
EOF

items="$work/items.tsv"
"$probe" --frames 100000000 --items "$items" >"$work/app.log" 2>&1 & pids+=($!)

# ---- Finding and clicking widgets ----------------------------------------

# The centre of the widget with this id (or label) in the latest frame, in
# screen coordinates; empty when it is not drawn.
centre() {
  [ -f "$items" ] || return 0
  local geo x0 y0
  geo="$(xdotool search --name '^Ordyn$' getwindowgeometry --shell 2>/dev/null | head -n4 || true)"
  x0="$(sed -n 's/^X=//p' <<<"$geo")"; y0="$(sed -n 's/^Y=//p' <<<"$geo")"
  # The last widget with this id; failing that, the last with this label.
  awk -F'\t' -v id="$1" -v x0="${x0:-0}" -v y0="${y0:-0}" '
    { at = sprintf("%d %d", x0 + ($3 + $5) / 2, y0 + ($4 + $6) / 2) }
    $1 == id { by_id = at }
    $2 == id { by_label = at }
    END { if (by_id != "") print by_id; else if (by_label != "") print by_label }' "$items"
}
wait_for() {  # id [seconds]
  local deadline=$((SECONDS + ${2:-20}))
  while [ $SECONDS -lt $deadline ]; do
    [ -n "$(centre "$1")" ] && return 0
    sleep 0.2
  done
  fail "no widget '$1' after ${2:-20} s"
}
# Scrolls the area under the widget (the Manage window) until the widget is
# inside the window, as a user does with the wheel.
reveal() {  # id
  local geo top height x y tries=0
  geo="$(xdotool search --name '^Ordyn$' getwindowgeometry --shell 2>/dev/null | head -n5 || true)"
  top="$(sed -n 's/^Y=//p' <<<"$geo")"; height="$(sed -n 's/^HEIGHT=//p' <<<"$geo")"
  top="${top:-0}"; height="${height:-640}"
  while [ $tries -lt 40 ]; do
    read -r x y <<<"$(centre "$1")"
    if [ "$y" -gt $((top + height - 20)) ]; then
      xdotool mousemove "$x" $((top + height / 2)) click 5
    elif [ "$y" -lt "$top" ]; then
      xdotool mousemove "$x" $((top + height / 2)) click 4
    else
      return 0
    fi
    tries=$((tries + 1))
    sleep 0.3
  done
  fail "could not scroll '$1' into the window"
}
click() {  # id
  wait_for "$1"
  reveal "$1"
  local at; at="$(centre "$1")"
  xdotool mousemove $at sleep 0.2 click 1
  sleep 0.5
}
label_of() { awk -F'\t' -v id="$1" '$1 == id { l = $2 } END { print l }' "$items"; }
ids_matching() { awk -F'\t' -v re="$1" '$1 ~ re { print $1 }' "$items" | sort -u; }
shot() { sleep 0.5; import -window root "$out/$1.png"; echo "goals_config_walk: $out/$1.png"; }

# The requests the fake received, one "METHOD path" a line; with a key, only
# the JSON bodies' values under it.
requests() {
  curl -fsS "$requests_url" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    print(r.get("method", "?"), r.get("path", "?"), json.dumps(r.get("body"), sort_keys=True))'
}
expect_request() {  # regex over "METHOD path body" [seconds: then only report]
  local deadline=$((SECONDS + ${2:-10}))
  while [ $SECONDS -lt $deadline ]; do
    requests | grep -qE "$1" && return 0
    sleep 0.3
  done
  [ -z "${2:-}" ] || return 1
  fail "the fake received no request matching '$1'"
}

# ---- The walk -------------------------------------------------------------

wait_for "Manage" 60
shot 01-chat
click "Manage"
click "Goals"
wait_for "goal_form" 20
sleep 1
before="$(ids_matching '^goal_.*_status$')"

click "Templates"
wait_for_use() {
  local deadline=$((SECONDS + 20))
  while [ $SECONDS -lt $deadline ]; do
    use="$(ids_matching '^tmpl_.*_use$' | head -n1)"
    [ -n "$use" ] && return 0
    sleep 0.2
  done
  fail "the Templates tab lists no template"
}
wait_for_use
click "$use"
shot 02-use-template
click "Create Goal"
expect_request '^POST /goals '

click "Goals"
new_goal=""
deadline=$((SECONDS + 20))
while [ $SECONDS -lt $deadline ] && [ -z "$new_goal" ]; do
  new_goal="$(comm -13 <(echo "$before") <(ids_matching '^goal_.*_status$') | head -n1)"
  sleep 0.3
done
[ -n "$new_goal" ] || fail "the goal made from the template is not in the Goals tab"
card="${new_goal%_status}"; goal_id="${card#goal_}"
echo "goals_config_walk: new goal $goal_id ($(label_of "$new_goal"))"
shot 03-goals-tab

if [ -n "$(centre "${card}_approve")" ]; then
  click "${card}_approve"
  expect_request "^PUT /goals/$goal_id/approve "
fi
click "${card}_run"
expect_request "^POST /goals/$goal_id/step/stream "
wait_for "goal_detail_window"
# The step output: a run-log entry or the streamed text in Goal Detail,
# caught while the step runs (the run's end empties it).
seen=""
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ] && [ -z "$seen" ]; do
  seen="$(awk -F'\t' '$1 == "goal_run_0_tool" || $1 == "goal_live_output" { print $1 ": " $2 }' "$items")"
  [ -n "$seen" ] || sleep 0.1
done
[ -n "$seen" ] || fail "no step output in Goal Detail"
import -window root "$out/04-goal-running.png"
echo "goals_config_walk: step output: $seen"
click "Close##goal_detail"

click "Config"
wait_for "config_provider"
# The boxes show the configuration once it has loaded.
deadline=$((SECONDS + 15))
while [ $SECONDS -lt $deadline ] && [ -z "$(label_of config_provider)" ]; do sleep 0.2; done
for box in provider model; do
  current="$(label_of "config_$box")"
  if [ "$box" = model ] && [ -n "$(centre "Switch model")" ]; then
    # The Model box lists the models of the provider last asked for; the
    # chat header's model picker asks for the chosen provider's.
    click "Switch model"
    click "provider_$provider"
    click "Switch model"
  fi
  # Open the box and pick another entry; a click the frame missed is tried
  # again.
  chosen=""
  for attempt in 1 2 3; do
    click "config_$box"
    wait_for "config_${box}_entry_0" 10
    choice=""
    for entry in $(ids_matching "^config_${box}_entry_"); do
      name="$(label_of "$entry")"
      if [ -n "$name" ] && [ "$name" != "$current" ]; then choice="$entry"; break; fi
    done
    [ -n "$choice" ] || fail "the $box box offers nothing but '$current'"
    chosen="$(label_of "$choice")"
    click "$choice"
    if expect_request "^PATCH /config .*\"key\": \"$box\"" 5; then break; fi
    [ "$attempt" -lt 3 ] || fail "choosing '$chosen' in the $box box sent nothing"
    xdotool key Escape
  done
  # The closed Model box shortens a long name.
  if [ "$box" = model ] && [ "${#chosen}" -gt 30 ]; then chosen="${chosen:0:30}..."; fi
  deadline=$((SECONDS + 10))
  shown=""
  while [ $SECONDS -lt $deadline ]; do
    shown="$(label_of "config_$box")"
    if [ "$shown" = "$chosen" ]; then break; fi
    sleep 0.3
  done
  [ "$shown" = "$chosen" ] || fail "the $box box shows '$shown' after the reload, not '$chosen'"
  echo "goals_config_walk: $box set to $chosen"
  if [ "$box" = provider ]; then provider="$chosen"; fi
done
shot 05-config
echo "goals_config_walk: done"
