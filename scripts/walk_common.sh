# Sourced by the scripted walks of the real window (walk_fake.sh,
# goals_config_walk.sh): the virtual display, a scratch folder cleaned up on
# exit with every process started here, private homes so no real settings or
# session are touched, the fake velk server, and the app's window.
# `fail` is the walk's own.

# The walk takes BUILD_DIR and OUT_DIR (`build`, `out`, absolute) and runs
# again under a virtual display of its own.
if [[ -z "${WALK_UNDER_XVFB:-}" ]]; then
  export WALK_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$build" "$out"
fi

work="$(mktemp -d)"
pids=()
walk_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap walk_cleanup EXIT

# Homes, settings, client files and the sandbox under the scratch folder;
# nothing but the fake answers (no local database, no release check).
mkdir -p "$work/home" "$work/config/ordyn-velk" "$work/client" "$work/sandbox"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" ORDYN_CLIENT_HOME="$work/client"
export SANDBOX_ROOT="$work/sandbox" LIBGL_ALWAYS_SOFTWARE=1
export DBAAS_API_URL="http://127.0.0.1:9" ORDYN_RELEASE_BASE_URL="http://127.0.0.1:9"

# Starts the fake velk server with the extra arguments given, waits until it
# listens and exports what it wrote (APP_URL and the rest).
start_fake() {
  "$build/testing/fake-velk" --env-file "$work/fake.env" --parent-pid $$ "$@" \
    >"$work/fake.out" &
  pids+=($!)
  for _ in $(seq 100); do [[ -s "$work/fake.env" ]] && break; sleep 0.1; done
  [[ -s "$work/fake.env" ]] || fail "the fake did not start"
  # shellcheck disable=SC1091
  source "$work/fake.env"
}

# Starts a program with the sandbox as its working folder, so relative tool
# paths land there; it is stopped on exit.
start_app() {
  (cd "$SANDBOX_ROOT" && exec "$@") &
  pids+=($!)
}

# Clicks where the arguments of xdotool's mousemove say (X Y, or --window W
# X Y), holding the button a moment: a click within one frame can be lost.
click_at() { xdotool mousemove "$@" mousedown 1 sleep 0.15 mouseup 1; }

# The app's window id; empty while it is not mapped.
app_window() { xdotool search --name '^Ordyn$' 2>/dev/null | head -n1 || true; }

# Sets `win` to the app's window once it is mapped (10 s at most).
wait_window() {
  win=""
  for _ in $(seq 100); do
    win="$(app_window)"
    [[ -n "$win" ]] && return 0
    sleep 0.1
  done
  fail "no window"
}

# Everything the fake received, as its JSON record.
fake_requests() { curl -fsS --noproxy '*' "$APP_URL/__fake/requests"; }
