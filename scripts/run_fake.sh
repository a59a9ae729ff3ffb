#!/usr/bin/env bash
# Starts a fresh fake velk server and the app pointed at it, with private
# settings, client home and sandbox under build/fake-home, so a real session
# is never touched. Sign in with the "Sign in" button: the fake approves the
# device code by itself. SESSION=1 writes a saved session first, so the app
# opens straight into the chat. The fake stops when the app exits.
# Usage: run_fake.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
home="$here/build/fake-home"
mkdir -p "$home/config/ordyn-velk" "$home/client" "$home/sandbox"
rm -f "$home/config/ordyn-velk/session.json"

args=(--env-file "$home/fake.env" --parent-pid $$)
[[ "${SESSION:-}" == 1 ]] && args+=(--write-session "$home/config/ordyn-velk")
rm -f "$home/fake.env"
"$build/testing/fake-velk" "${args[@]}" &
fake=$!
trap 'kill "$fake" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -s "$home/fake.env" ]] && break; sleep 0.1; done
[[ -s "$home/fake.env" ]] || { echo "run_fake: the fake did not start" >&2; exit 1; }
# shellcheck disable=SC1091
source "$home/fake.env"
echo "run_fake: fake velk server at $APP_URL (control: $APP_URL/__fake)"

export XDG_CONFIG_HOME="$home/config" ORDYN_CLIENT_HOME="$home/client"
export SANDBOX_ROOT="$home/sandbox"
# Nothing but the fake answers: no local database, no release check.
export DBAAS_API_URL="${DBAAS_API_URL:-http://127.0.0.1:9}"
export ORDYN_RELEASE_BASE_URL="${ORDYN_RELEASE_BASE_URL:-http://127.0.0.1:9}"
# Relative tool paths land in the sandbox.
cd "$SANDBOX_ROOT"
"$build/gui/ordyn-velk-gui"
