#!/usr/bin/env bash
# Starts the app under a virtual display, writes a PNG of its window, checks
# that the PNG is not blank, that the window refused to shrink below its
# minimum and that the first frame shows the window's colour alone.
# Usage: screenshot.sh PROBE OUT.png [frames]   (env passes through)
set -euo pipefail
probe="$1"; out="$2"; frames="${3:-40}"
export LOG_FILE="${LOG_FILE:-off}"
export ORDYN_CLIENT_HOME="${ORDYN_CLIENT_HOME:-$(mktemp -d)}"
export XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$(mktemp -d)}"
export LIBGL_ALWAYS_SOFTWARE=1
# Keep the release check on loopback: tests never reach outside.
export ORDYN_RELEASE_BASE_URL="${ORDYN_RELEASE_BASE_URL:-http://127.0.0.1:9}"
rm -f "$out"
xvfb-run -a -s "-screen 0 1280x800x24" "$probe" --frames "$frames" --screenshot "$out" --shrink
"$probe" --check "$out"
# The toolkit's first frame only measures the screen: the window shows its
# colour alone in it, and the screen laid out from the next frame on.
first="${out%.png}-first-frame.png"
rm -f "$first"
xvfb-run -a -s "-screen 0 1280x800x24" "$probe" --frames 1 --screenshot "$first"
"$probe" --check-plain "$first"
