#!/usr/bin/env bash
# Starts the app under a virtual display with a saved session and checks
# that (1) two screenshots taken a second apart differ, the background being
# the only thing that moves on the sign-in frame, and (2) the saved session
# made the app ask the worker to restore it at start (seen in the log: the
# server named there does not answer, so the restore stops and keeps the
# saved session for another try).
# Usage: app_start_check.sh PROBE OUT_DIR
set -euo pipefail
probe="$1"; out="$2"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/ordyn-velk"
cat > "$work/config/ordyn-velk/session.json" <<'JSON'
{
  "velk_server_url": "http://127.0.0.1:9",
  "velk_server_subdomain": "velk-check",
  "session_token": "check-token",
  "deployment_id": null,
  "deployment_subdomain": null,
  "agent_id": "agent-check",
  "agent_name": "Check",
  "chat_id": null,
  "user_name": null,
  "auth0_refresh_token": null
}
JSON
chmod 600 "$work/config/ordyn-velk/session.json"
export XDG_CONFIG_HOME="$work/config"
export ORDYN_CLIENT_HOME="$work/client"
export LOG_FILE="$out/start.log" LOG_LEVEL=warn
# The release check asks a loopback port where nothing listens.
export ORDYN_RELEASE_BASE_URL="http://127.0.0.1:9"
export LIBGL_ALWAYS_SOFTWARE=1
rm -f "$out/first.png" "$out/second.png" "$LOG_FILE"
xvfb-run -a -s "-screen 0 1280x800x24" "$probe" --frames 10 \
  --shot "300:$out/first.png" --shot "1300:$out/second.png"
"$probe" --check "$out/first.png"
"$probe" --check "$out/second.png"
if cmp -s "$out/first.png" "$out/second.png"; then
  echo "app_start_check: the two screenshots are identical: the background does not move" >&2
  exit 1
fi
# Nothing answers at the saved server: the restore stops, the session stays.
if ! grep -q "Server health check failed: network" "$LOG_FILE"; then
  echo "app_start_check: no restore attempt in $LOG_FILE" >&2
  cat "$LOG_FILE" >&2 || true
  exit 1
fi
if [ ! -f "$work/config/ordyn-velk/session.json" ]; then
  echo "app_start_check: a server that does not answer lost the saved session" >&2
  exit 1
fi
echo "app_start_check: background moves; saved session restored at start"
