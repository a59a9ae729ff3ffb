#!/usr/bin/env bash
# A new user's walk through the Manage window's Goals and Config tabs, in the
# real window under a virtual display, against the fake velk server: create
# a goal from a template, find it in the Goals tab, approve it, run it and
# watch its step output arrive in Goal Detail; then choose a provider and a
# model in Config and see the boxes show them after the reload; set and clear
# bot tokens, set an advanced key, add and delete a webhook; create goals in
# the other two plan modes, reject one waiting for review and delete one
# after the confirmation. The pointer
# is driven with xdotool; widgets are found by their ids through the probe's
# --items file, so a layout change moves no click. Checks the requests the
# fake recorded and saves a 960 x 640 screenshot of every step in OUT_DIR.
# Usage: goals_config_walk.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"

fail() {
  echo "goals_config_walk: $*" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  exit 1
}
# shellcheck source=walk_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/walk_common.sh"
rm -f "$out"/*.png

# ---- the fake and the app ---------------------------------------------------
# The fake writes the saved session, so the app opens on the chat screen.
# Goal-run steps are paced so that their output can be watched.
export LOG_FILE=off
printf 'theme_mode = "Dark"\nshow_thinking = true\n' >"$XDG_CONFIG_HOME/ordyn-velk/gui-settings.toml"
start_fake --approve-after-ms 0 --pace-ms "${WALK_PACE_MS:-1000}" \
  --write-session "$XDG_CONFIG_HOME/ordyn-velk"

items="$work/items.tsv"
start_app "$build/testing/ordyn-probe" --frames 100000000 --items "$items" >"$work/app.log" 2>&1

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
# between the top bar and the window's bottom edge, as a user does with the
# wheel. Not for the top bar's own buttons (see `press`).
reveal() {  # id
  local geo top height x y tries=0
  geo="$(xdotool search --name '^Ordyn$' getwindowgeometry --shell 2>/dev/null | head -n5 || true)"
  top="$(sed -n 's/^Y=//p' <<<"$geo")"; height="$(sed -n 's/^HEIGHT=//p' <<<"$geo")"
  top="${top:-0}"; height="${height:-640}"
  while [ $tries -lt 40 ]; do
    read -r x y <<<"$(centre "$1")"
    if [ "$y" -gt $((top + height - 20)) ]; then
      xdotool mousemove "$x" $((top + height / 2)) click 5
    elif [ "$y" -lt $((top + 72)) ]; then
      xdotool mousemove "$x" $((top + height / 2)) click 4
    else
      return 0
    fi
    tries=$((tries + 1))
    sleep 0.3
  done
  fail "could not scroll '$1' into the window"
}
press() {  # id: a widget that never scrolls (the top bar's)
  wait_for "$1"
  local at; at="$(centre "$1")"
  # shellcheck disable=SC2086
  xdotool mousemove $at sleep 0.2
  click_at $at
  sleep 0.5
}
click() {  # id
  wait_for "$1"
  reveal "$1"
  press "$1"
}
label_of() { awk -F'\t' -v id="$1" '$1 == id { l = $2 } END { print l }' "$items"; }
ids_matching() { awk -F'\t' -v re="$1" '$1 ~ re { print $1 }' "$items" | sort -u; }
window() { app_window; }
shot() { sleep 0.5; import -window "$(window)" "$out/$1.png"; echo "goals_config_walk: $out/$1.png"; }

# The requests the fake received, one "METHOD path body" a line.
requests() {
  fake_requests | python3 -c '
import json, sys
for r in json.load(sys.stdin)["requests"]:
    print(r.get("method", "?"), r.get("path", "?"), json.dumps(r.get("body"), sort_keys=True))'
}
expect_request() {  # regex over "METHOD path body" [seconds: then only report]
  local deadline=$((SECONDS + ${2:-10}))
  while [ $SECONDS -lt $deadline ]; do
    # All of the list is read: a reader that stops early breaks the pipe.
    requests | grep -E "$1" >/dev/null && return 0
    sleep 0.3
  done
  [ -z "${2:-}" ] || return 1
  fail "the fake received no request matching '$1'"
}

# ---- The walk -------------------------------------------------------------

wait_for "Manage" 60
shot 01-chat
press "Manage"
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

# Approve: the new goal when it waits for review, else one that does.
review="$card"
[ -n "$(centre "${card}_approve")" ] || review="$(ids_matching '^goal_.*_approve$' | head -n1)"
review="${review%_approve}"
[ -n "$review" ] || fail "no goal waits for review"
click "${review}_approve"
expect_request "^PUT /goals/${review#goal_}/approve "
echo "goals_config_walk: approved ${review#goal_}"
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
import -window "$(window)" "$out/04-goal-running.png"
echo "goals_config_walk: step output: $seen"
click "Close##goal_detail"

click "Config"
wait_for "config_provider"
# The boxes show the configuration once it has loaded.
deadline=$((SECONDS + 15))
while [ $SECONDS -lt $deadline ] && [ -z "$(label_of config_provider)" ]; do sleep 0.2; done
for box in provider model; do
  current="$(label_of "config_$box")"
  if [ "$box" = model ]; then
    # The Model box lists the models of the provider last asked for, and
    # only the chat header's model picker asks: close the Manage window
    # (the header is crowded beside it), ask there for the chosen
    # provider's models, and open the Manage window again.
    press "Manage"
    press "Switch model"
    press "provider_$provider"
    press "Switch model"
    press "Manage"
    wait_for "config_provider"
    sleep 1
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

# ---- The rest of the Config tab: tokens, the advanced form, webhooks --------
type_into() {  # field id, text
  click "$1"
  xdotool type --delay 20 "$2"
  sleep 0.3
}
type_into token_field_discord-token "walk-bot-token"
click "Set##token_field_discord-token"
expect_request '^PATCH /config .*"key": "discord-token", "value": "walk-bot-token"'
click "Clear##token_field_slack-token"
expect_request '^PATCH /config .*"key": "slack-token", "value": "none"'
type_into config_form_key "  max_turns "
type_into config_form_value " 12"
click "Set##config_form"
expect_request '^PATCH /config .*"key": "max_turns", "value": "12"'
# The token set above shows as "(set)" in the runtime view, never as typed.
deadline=$((SECONDS + 10))
while [ $SECONDS -lt $deadline ] && ! grep -q 'walk-bot-token' "$items" && \
  [ -z "$(awk -F'\t' '$2 == "(set)"' "$items")" ]; do sleep 0.3; done
! grep -q 'walk-bot-token' "$items" || fail "the runtime view shows a bot token"
echo "goals_config_walk: tokens set and cleared; advanced key set"
type_into webhook_config_url "https://hooks.example.com/walk/hook"
click "Add##webhook_config"
expect_request '^POST /webhook-configs .*"url": "https://hooks.example.com/walk/hook"'
wait_for webhook_0_delete
shot 06-config-webhooks
click webhook_0_delete
click "Delete"
expect_request '^DELETE /webhook-configs/0 '
echo "goals_config_walk: webhook added and deleted"

# ---- The other plan modes, reject and delete ------------------------------
# Back to the top of the Manage window, where the tab strip is whole.
read -r x _ <<<"$(centre Config)"
for _ in $(seq 15); do xdotool mousemove "$x" 400 click 4; sleep 0.05; done
sleep 0.5
click "Goals"
type_into goal_form_title "Walk through the manual steps"
click "Manual steps"
click "+ Add step"
type_into goal_form_step_0 "Read the logs"
click "+ Add step"
click "+ Add step"
type_into goal_form_step_2 "  Write the summary  "
click "Create##goal_form"
expect_request '^POST /goals .*"steps": \[.*"Read the logs".*"Write the summary"'
type_into goal_form_title "Walk without a plan"
click "No plan"
click "Create##goal_form"
expect_request '^POST /goals .*"title": "Walk without a plan"'
echo "goals_config_walk: goals created with manual steps and without a plan"
reviewing="$(ids_matching '^goal_.*_reject$' | head -n1)"
if [ -n "$reviewing" ]; then
  click "$reviewing"
  type_into goal_reject_reason "Not this quarter"
  click "Reject##goal_reject"
  expect_request "^PUT /goals/$(sed 's/^goal_//; s/_reject$//' <<<"$reviewing")/reject .*Not this quarter"
  echo "goals_config_walk: rejected ${reviewing%_reject} with a reason"
fi
click "${card}_delete"
wait_for delete_goal_confirm
shot 07-delete-goal
click "Delete"
expect_request "^DELETE /goals/$goal_id "
echo "goals_config_walk: deleted $goal_id after the confirmation"
echo "goals_config_walk: done"
