#!/usr/bin/env bash
# Starts the app under a virtual display, asks it to end with SIGTERM once
# its window shows, and checks that it ended as closing the window does:
# exit status 0, with the toolkit's state (imgui.ini) saved.
# Usage: sigterm_check.sh APP
set -euo pipefail
app="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" ORDYN_CLIENT_HOME="$work/client"
export LOG_FILE=off LIBGL_ALWAYS_SOFTWARE=1
# The release check asks a loopback port where nothing listens.
export ORDYN_RELEASE_BASE_URL="http://127.0.0.1:9"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  app="$1"; out="$2"
  "$app" & pid=$!
  # Until the window shows (at most a minute on a busy machine).
  for _ in $(seq 1 600); do
    xdotool search --onlyvisible --name "^Ordyn$" >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  echo "$status" > "$out"
' sigterm-check "$app" "$work/status"
status="$(cat "$work/status")"
if [ "$status" != 0 ]; then
  echo "sigterm_check: SIGTERM ended the app with status $status, not 0" >&2
  exit 1
fi
if [ ! -f "$work/config/ordyn-velk/imgui.ini" ]; then
  echo "sigterm_check: the toolkit's state was not saved at SIGTERM" >&2
  exit 1
fi
echo "sigterm_check: SIGTERM closed the window: status 0, imgui.ini saved"
