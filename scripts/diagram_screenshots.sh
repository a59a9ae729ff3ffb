#!/usr/bin/env bash
# A reply with a flowchart and a sequence diagram, drawn by the renderer that
# scripts/setup.sh installs, in the Dark and Light themes under a virtual
# display. Writes the PNGs to OUT_DIR; fails when a diagram stays a summary
# or a PNG is blank. Usage: diagram_screenshots.sh PROBE OUT_DIR MMDC_DIR
set -euo pipefail
probe="$1"; out="$2"; mmdc_dir="$3"
if [[ ! -x "$mmdc_dir/mmdc" ]]; then
  echo "diagram_screenshots: $mmdc_dir/mmdc is missing: run scripts/setup.sh" >&2
  exit 1
fi
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LOG_FILE=off LIBGL_ALWAYS_SOFTWARE=1 ORDYN_CLIENT_HOME="$work/client"
export ORDYN_RELEASE_BASE_URL="http://127.0.0.1:9" TMPDIR="$work"
export PATH="$mmdc_dir:$PATH"
for theme in Dark Light; do
  export XDG_CONFIG_HOME="$work/config-$theme"
  mkdir -p "$XDG_CONFIG_HOME/ordyn-velk"
  printf 'theme_mode = "%s"\n' "$theme" > "$XDG_CONFIG_HOME/ordyn-velk/gui-settings.toml"
  ORDYN_PROBE_SEED=chat_diagrams xvfb-run -a -s "-screen 0 1280x1400x24" \
    "$probe" --frames 20 --size 1100x1300 --wait-diagrams 2 --screenshot "$out/diagrams-${theme,,}.png"
  "$probe" --check "$out/diagrams-${theme,,}.png"
done
echo "diagram_screenshots: wrote $out"
