#!/usr/bin/env bash
# Runs the micro-benchmarks and the chat-screen frames at growing chat
# lengths, then compares the app with a bare GLFW + Dear ImGui window under
# Xvfb: time to first frame and RSS after start, and the cores used while
# idle over 300 frames at the same frame rate. The two run in turns
# (alternating pairs) and the medians are compared, so a loaded machine
# weighs on both. Usage: bench.sh BUILD_DIR [runs]
set -euo pipefail
build="$1"; runs="${2:-7}"
"$build/bench/ordyn-bench" --benchmark_min_time=0.2
"$build/bench/chat-frames"

export LOG_FILE=off LIBGL_ALWAYS_SOFTWARE=1 ORDYN_RELEASE_BASE_URL=http://127.0.0.1:9
export ORDYN_CLIENT_HOME="$(mktemp -d)" XDG_CONFIG_HOME="$(mktemp -d)"
measure() {  # prints "ms kb" for one run of the given command
  local start out first rss
  start=$(date +%s%N)
  out=$("$@")
  first=$(sed -n 's/.*first_frame_unix_ns=\([0-9]*\).*/\1/p' <<<"$out")
  rss=$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' <<<"$out")
  echo "$(( (first - start) / 1000000 )) $rss"
}
idle_cores() {  # prints the cores used after the first frame
  "$@" | sed -n 's/.*idle_cores=\([0-9.]*\).*/\1/p'
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# A private display for the measurements.
display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
# Mermaid's renderer runs only when a diagram is shown: the app starts the
# same with the renderer setup installed first on the PATH and with no mmdc
# anywhere on it.
mmdc_dir="$(cd "$(dirname "$0")/.." && pwd)/build/tools/mermaid/bin"
no_mmdc_path=""
IFS=: read -ra path_dirs <<<"$PATH"
for d in "${path_dirs[@]}"; do
  [[ -n "$d" && ! -x "$d/mmdc" ]] && no_mmdc_path="${no_mmdc_path:+$no_mmdc_path:}$d"
done
: > /tmp/ordyn-startup.txt
# The app's runs after this one find the font atlas it baked.
"$build/testing/ordyn-probe" --frames 2 >/dev/null
for i in $(seq "$runs"); do
  echo "app $(measure "$build/testing/ordyn-probe" --frames 30 --report)" >> /tmp/ordyn-startup.txt
  echo "bare $(measure "$build/bench/bare-window" 30)" >> /tmp/ordyn-startup.txt
  # Cold: a client home of its own, so the font atlas is baked, not read.
  cold_home="$(mktemp -d)"
  echo "cold $(measure env ORDYN_CLIENT_HOME="$cold_home" "$build/testing/ordyn-probe" --frames 30 --report)" >> /tmp/ordyn-startup.txt
  rm -rf "$cold_home"
  echo "mmdc $(measure env PATH="$mmdc_dir:$PATH" "$build/testing/ordyn-probe" --frames 30 --report)" >> /tmp/ordyn-startup.txt
  echo "nommdc $(measure env PATH="$no_mmdc_path" "$build/testing/ordyn-probe" --frames 30 --report)" >> /tmp/ordyn-startup.txt
  echo "appidle $(idle_cores "$build/testing/ordyn-probe" --frames 300 --report)" >> /tmp/ordyn-startup.txt
  echo "bareidle $(idle_cores "$build/bench/bare-window" 300)" >> /tmp/ordyn-startup.txt
done
app_ms=$(awk '$1=="app"{print $2}' /tmp/ordyn-startup.txt | median)
app_kb=$(awk '$1=="app"{print $3}' /tmp/ordyn-startup.txt | median)
bare_ms=$(awk '$1=="bare"{print $2}' /tmp/ordyn-startup.txt | median)
bare_kb=$(awk '$1=="bare"{print $3}' /tmp/ordyn-startup.txt | median)
cold_ms=$(awk '$1=="cold"{print $2}' /tmp/ordyn-startup.txt | median)
cold_kb=$(awk '$1=="cold"{print $3}' /tmp/ordyn-startup.txt | median)
echo "start-up (median of $runs): app ${app_ms} ms / ${app_kb} KiB (warm: font atlas read back), bare ${bare_ms} ms / ${bare_kb} KiB"
awk -v a="$app_ms" -v b="$bare_ms" -v c="$app_kb" -v d="$bare_kb" \
  'BEGIN {printf "ratios: time %.2fx (target <= 1.3x), memory %.2fx (target <= 1.5x)\n", a/b, c/d}'
echo "cold start-up (median of $runs, font atlas baked): app ${cold_ms} ms / ${cold_kb} KiB"
awk -v a="$cold_ms" -v b="$bare_ms" -v c="$cold_kb" -v d="$bare_kb" \
  'BEGIN {printf "ratios: time %.2fx, memory %.2fx\n", a/b, c/d}'
app_idle=$(awk '$1=="appidle"{print $2}' /tmp/ordyn-startup.txt | median)
bare_idle=$(awk '$1=="bareidle"{print $2}' /tmp/ordyn-startup.txt | median)
echo "idle over 300 frames (median of $runs): app ${app_idle} cores, bare ${bare_idle} cores"
awk -v a="$app_idle" -v b="$bare_idle" \
  'BEGIN {printf "ratio: idle CPU %.1fx (target <= 3x)\n", a/(b > 0 ? b : 0.001)}'
with_ms=$(awk '$1=="mmdc"{print $2}' /tmp/ordyn-startup.txt | median)
with_kb=$(awk '$1=="mmdc"{print $3}' /tmp/ordyn-startup.txt | median)
without_ms=$(awk '$1=="nommdc"{print $2}' /tmp/ordyn-startup.txt | median)
without_kb=$(awk '$1=="nommdc"{print $3}' /tmp/ordyn-startup.txt | median)
echo "start-up (median of $runs): mmdc on the PATH ${with_ms} ms / ${with_kb} KiB, no mmdc ${without_ms} ms / ${without_kb} KiB"
