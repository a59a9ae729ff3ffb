#!/usr/bin/env bash
# Every screen and window of the probe's demonstration state at the default
# 960 x 640 window, in the Dark, Light and Retro themes, under a virtual
# display. The clock and the background's seed are fixed, so two runs give
# the same pixels. Writes OUT_DIR/<theme>/<screen>.png and checks none is
# blank.
# Usage: screen_screenshots.sh PROBE OUT_DIR
set -euo pipefail
probe="$1"; out="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOG_FILE=off LIBGL_ALWAYS_SOFTWARE=1
# Nothing the probe does may reach a real service.
export ORDYN_RELEASE_BASE_URL="http://127.0.0.1:9"

screens=(login_code login_failed account_pending velk_servers velk_servers_empty provider_keys
  deployments deployment_keys deployment_upgrade deployment_inactivity agents_full agent_editor
  chat chat_streaming chat_screen chat_rename chat_history delete_agent settings manage
  manage_permissions manage_goals manage_config)
# And every other tab of the Manage panel over the same lists.
for tab in 1 3 4 5 6 7 8 9 10 11 12 13 14 15 18; do screens+=("manage_tab_$tab"); done

for theme in Dark Light Retro; do
  dir="$out/${theme,,}"
  mkdir -p "$dir"
  for screen in "${screens[@]}"; do
    # A fresh home per shot: no window positions or sessions carried over.
    home="$work/$theme-$screen"
    mkdir -p "$home/config/ordyn-velk"
    printf 'theme_mode = "%s"\nshow_thinking = true\n' "$theme" > "$home/config/ordyn-velk/gui-settings.toml"
    HOME="$home" XDG_CONFIG_HOME="$home/config" ORDYN_CLIENT_HOME="$home/client" \
      ORDYN_PROBE_SEED="$screen" \
      xvfb-run -a -s "-screen 0 960x640x24" \
      "$probe" --frames 40 --fixed-clock --screenshot "$dir/${screen//_/-}.png"
    "$probe" --check "$dir/${screen//_/-}.png" >/dev/null
  done
done
echo "screen_screenshots: wrote $out"
