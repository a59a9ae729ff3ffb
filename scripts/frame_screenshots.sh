#!/usr/bin/env bash
# The frame under a virtual display: the sign-in frame, the velk server
# frame with and without discovered servers, and the component showcase (the
# whole page, in a tall window) in the Dark, Light and Retro themes, and
# seeded screens and windows (the Manage window's tabs among them). Writes
# the PNGs to OUT_DIR and checks that none is blank.
# Usage: frame_screenshots.sh PROBE OUT_DIR
set -euo pipefail
probe="$1"; out="$2"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOG_FILE=off LIBGL_ALWAYS_SOFTWARE=1 ORDYN_CLIENT_HOME="$work/client"
# Nothing the probe does may reach a real service.
export ORDYN_RELEASE_BASE_URL="http://127.0.0.1:9"

shot() {  # name, then extra probe options; env set by the caller
  local name="$1"; shift
  xvfb-run -a -s "-screen 0 1280x3600x24" "$probe" --frames 40 --screenshot "$out/$name.png" "$@"
  "$probe" --check "$out/$name.png"
}

export XDG_CONFIG_HOME="$work/config-signin"
shot signin
ORDYN_PROBE_SEED=velk_servers shot velk-servers
ORDYN_PROBE_SEED=velk_servers_empty shot velk-servers-empty
ORDYN_PROBE_SEED=provider_keys shot provider-keys --size 1000x760
ORDYN_PROBE_SEED=deployments shot deployments --size 1100x800
ORDYN_PROBE_SEED=deployment_keys shot deployment-keys --size 1100x800
ORDYN_PROBE_SEED=manage shot manage --size 1100x800
ORDYN_PROBE_SEED=manage_permissions shot manage-permissions --size 1100x800
for theme in Dark Light Retro; do
  export XDG_CONFIG_HOME="$work/config-$theme"
  mkdir -p "$XDG_CONFIG_HOME/ordyn-velk"
  printf 'theme_mode = "%s"\nshow_thinking = true\n' "$theme" > "$XDG_CONFIG_HOME/ordyn-velk/gui-settings.toml"
  ORDYN_SHOWCASE=1 shot "showcase-${theme,,}" --size 1000x3500
done
ORDYN_PROBE_SEED=chat_screen shot chat-screen --size 1100x800
for s in login_code account_pending agents_full agent_editor settings; do XDG_CONFIG_HOME="$work/config-Dark" ORDYN_PROBE_SEED=$s shot "screens-${s//_/-}" --size 1100x1500; done
XDG_CONFIG_HOME="$work/config-Dark" ORDYN_PROBE_SEED=chat_streaming shot chat-transcript --size 1100x800
# The Manage window's Goals tab, its four goal windows and its Config tab, at
# the default window size.
for s in manage_goals manage_goal_detail manage_goal_reject manage_goal_edit manage_goal_plan manage_config; do
  XDG_CONFIG_HOME="$work/config-Dark" ORDYN_PROBE_SEED=$s shot "${s//_/-}"
done
echo "frame_screenshots: wrote $out"
