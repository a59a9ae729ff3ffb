#!/usr/bin/env bash
# Runs the micro-benchmarks and the chat-screen frames at growing chat
# lengths, then compares the shipped app (build/.../gui/ordyn-velk-gui, with
# the frame shim bench/frame_shim.cpp preloaded, which reports on it) with a
# bare GLFW + Dear ImGui window under Xvfb: time to first frame and RSS after
# start, the cores used while idle at the same frame rate on the sign-in and
# the chat screen, and the frames after a width change on the chat screen
# against the same frames of a run without it. The two run in
# turns (alternating pairs) and the medians are compared, so a loaded
# machine weighs on both. Then the resident memory with a chat of 100,000
# messages open, against what the allocator holds in use. Every file and the display are the run's own, so
# two runs at once do not meet. It ends with one table of the figures that
# matter, each as its ratio to its reference in this run.
# Usage: bench.sh BUILD_DIR [runs]
set -euo pipefail
build="$(cd "$1" && pwd)"; runs="${2:-7}"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/ordyn-bench.XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
"$build/bench/ordyn-bench" --benchmark_min_time=0.2 | tee "$work/bench.txt"
"$build/bench/chat-frames" | tee "$work/chat-frames.txt"
results="$work/results.txt"
: > "$results"

export LOG_FILE=off LIBGL_ALWAYS_SOFTWARE=1 ORDYN_RELEASE_BASE_URL=http://127.0.0.1:9
export DBAAS_API_URL=http://127.0.0.1:9
export ORDYN_CLIENT_HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$ORDYN_CLIENT_HOME" "$XDG_CONFIG_HOME"
app="$build/gui/ordyn-velk-gui"
shim="$build/bench/libordyn-frame-shim.so"
shipped() {  # the shipped app, reporting after $1 frames
  local frames="$1"; shift
  env LD_PRELOAD="$shim" ORDYN_SHIM_FRAMES="$frames" "$@" "$app"
}
measure() {  # prints "ms kb cpu_ms second_ms" for one run of the given
  # command (cpu_ms: the main thread's CPU until the first frame; second_ms:
  # when the second frame was shown, the first with the screen laid out)
  local start out first rss cpu second
  start=$(date +%s%N)
  out=$("$@")
  first=$(sed -n 's/.*first_frame_unix_ns=\([0-9]*\).*/\1/p' <<<"$out")
  rss=$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' <<<"$out")
  cpu=$(sed -n 's/.*first_frame_main_cpu_ms=\([0-9.]*\).*/\1/p' <<<"$out")
  second=$(sed -n 's/.*second_frame_unix_ns=\([0-9]*\).*/\1/p' <<<"$out")
  echo "$(( (first - start) / 1000000 )) $rss ${cpu:-0} $(( (${second:-$start} - start) / 1000000 ))"
}
idle_cores() {  # prints the cores used after the first frame (or the settle)
  # and, through the shim, the frames shown among those counted
  local out
  out=$("$@")
  echo "$(sed -n 's/.*idle_cores=\([0-9.]*\).*/\1/p' <<<"$out")" \
    "$(sed -n 's/.*shown_frames=\([0-9]*\).*/\1/p' <<<"$out")" \
    "$(sed -n 's/.*counted_frames=\([0-9]*\).*/\1/p' <<<"$out")"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
col() { awk -v k="$1" -v c="$2" '$1==k{print $c}' "$results" | median; }

# A display of our own: Xvfb picks a free number and tells it.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
pids+=("$xvfb_pid")
read -r -t 10 display_number <&3 || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"

# A fake velk server with a saved session, for the chat screen.
chat_config="$work/chat-config"
mkdir -p "$chat_config/ordyn-velk"
"$build/testing/fake-velk" --env-file "$work/fake.env" --parent-pid $$ \
  --write-session "$chat_config/ordyn-velk" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [[ -s "$work/fake.env" ]] && break; sleep 0.1; done
# shellcheck disable=SC1091
source "$work/fake.env"
chat_env=(XDG_CONFIG_HOME="$chat_config" APP_URL="$APP_URL")
[[ -n "${AUTH0_DOMAIN:-}" ]] && chat_env+=(AUTH0_DOMAIN="$AUTH0_DOMAIN")
[[ -n "${VELK_API_URL:-}" ]] && chat_env+=(VELK_API_URL="$VELK_API_URL")

# Memory with a chat of 100,000 messages open: a fake of its own, whose chat
# the app opens first holds them; measured once the loading is long over.
big_config="$work/big-config"
mkdir -p "$big_config/ordyn-velk"
"$build/testing/fake-velk" --env-file "$work/big.env" --parent-pid $$ \
  --write-session "$big_config/ordyn-velk" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [[ -s "$work/big.env" ]] && break; sleep 0.1; done
big_env=(XDG_CONFIG_HOME="$big_config")
while read -r _ assignment; do big_env+=("$assignment"); done < <(grep -E '^export (APP_URL|AUTH0_DOMAIN|VELK_API_URL)=' "$work/big.env")
big_url=$(sed -n 's/^export APP_URL=//p' "$work/big.env")
curl -fsS -X POST -H 'Content-Type: application/json' \
  -d '{"count": 100000, "chat_id": "chat-links"}' "$big_url/__fake/bulk" >/dev/null
heap_of() {  # prints "anon_kb heap_in_use_kb" of one run of the given command
  local out
  out=$("$@")
  echo "$(sed -n 's/.*anon_kb=\([0-9]*\).*/\1/p' <<<"$out")" \
    "$(sed -n 's/.*heap_in_use_kb=\([0-9]*\).*/\1/p' <<<"$out")"
}

# Mermaid's renderer runs only when a diagram is shown: the app starts the
# same with the renderer setup installed first on the PATH and with no mmdc
# anywhere on it.
mmdc_dir="$here/build/tools/mermaid/bin"
no_mmdc_path=""
IFS=: read -ra path_dirs <<<"$PATH"
for d in "${path_dirs[@]}"; do
  [[ -n "$d" && ! -x "$d/mmdc" ]] && no_mmdc_path="${no_mmdc_path:+$no_mmdc_path:}$d"
done

# The frames after a width change: a run of the chat screen with its
# messages has its window's width changed 6 s after its first frame, once
# its loading and the switch's toast (4 s) are over, and back 0.5 s later;
# the same run without the changes is its reference. Counted is the main
# thread's CPU in each frame of the 0.4 s from the first frame drawn at a
# new width (the still background at the new size comes from a task and
# may arrive a few frames later), against the frames of the same times in
# the run without changes. Times, not frame numbers: a frame that draws
# nothing takes no time, and how many of those come differs from run to
# run. A run whose window did not take the change (the frames tell the
# width they were drawn at) is dropped.
frame_run() {  # frame_run LOG RESIZE(0|1) PROGRAM [ARGS...]
  local log="$1" resize="$2" pid
  local program=("${@:3}")
  rm -f "$log"  # a log left by the run before would answer for this one
  env LD_PRELOAD="$shim" ORDYN_SHIM_LOG="$log" "${program[@]}" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 300); do [[ -s "$log" ]] && break; sleep 0.05; done
  resize_to() {  # the run's window, found as it stands now, to $1 x $2
    local wid
    [[ "$resize" == 1 ]] || return 0
    for wid in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      xdotool windowsize "$wid" "$1" "$2" 2>/dev/null || true
    done
  }
  sleep 6; resize_to 1040 640
  sleep 0.5; resize_to 960 640
  sleep 1
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
}
typical() { awk -v from="${2:-30}" 'NR>from && $4==1{print $3}' "$1" | median; }  # frames shown
# The spans of 0.4 s from the first frame drawn at each new width, as
# "start end" in ms since the first frame; nothing when the width never
# changed.
after_change() {
  awk '{t += $2} w && $5 != w {print t - $2, t - $2 + 400} $5 {w = $5}' "$1"
}
worst_in() {  # worst_in LOG SPANS: the worst CPU among the frames begun in the spans
  awk 'BEGIN{n = 0} NR==FNR{a[n] = $1; b[n] = $2; n++; next}
       {s = t; t += $2; for (i = 0; i < n; i++) if (s >= a[i] && s < b[i] && $3 > m) m = $3}
       END{print m+0}' "$2" "$1"
}

# The app's runs after this one find the font atlas it baked.
shipped 2 >/dev/null
for i in $(seq "$runs"); do
  echo "app $(measure shipped 30)" >> "$results"
  echo "bare $(measure "$build/bench/bare-window" 30)" >> "$results"
  # Cold: a client home of its own, so the font atlas is baked, not read.
  cold_home="$(mktemp -d "$work/cold.XXXXXX")"
  echo "cold $(measure shipped 30 ORDYN_CLIENT_HOME="$cold_home")" >> "$results"
  rm -rf "$cold_home"
  echo "mmdc $(measure shipped 30 PATH="$mmdc_dir:$PATH")" >> "$results"
  echo "nommdc $(measure shipped 30 PATH="$no_mmdc_path")" >> "$results"
  echo "appidle $(idle_cores shipped 300)" >> "$results"
  echo "bareidle $(idle_cores "$build/bench/bare-window" 300)" >> "$results"
  # The chat screen once its loading and the switch's toast (4 s) are over.
  echo "chatidle $(idle_cores shipped 600 ORDYN_SHIM_SETTLE=300 "${chat_env[@]}")" >> "$results"
  if (( i <= 5 )); then
    frame_run "$work/steady.log" 0 env "${chat_env[@]}" "$app"
    frame_run "$work/resize.log" 1 env "${chat_env[@]}" "$app"
    after_change "$work/resize.log" > "$work/changed.txt"
    if [[ -s "$work/changed.txt" ]]; then
      echo "resizeafter $(worst_in "$work/resize.log" "$work/changed.txt") $(worst_in "$work/steady.log" "$work/changed.txt") $(typical "$work/steady.log" 290)" >> "$results"
    else
      echo "resizemissed 1" >> "$results"
    fi
    # The window system's own part: the bare window with the same two width
    # changes (a new back buffer at each size).
    frame_run "$work/bare-resize.log" 1 "$build/bench/bare-window" 100000
    after_change "$work/bare-resize.log" > "$work/changed.txt"
    if [[ -s "$work/changed.txt" ]]; then
      echo "bareresizeafter $(worst_in "$work/bare-resize.log" "$work/changed.txt")" >> "$results"
    fi
  fi
  if (( i <= 3 )); then
    echo "bigchat $(heap_of shipped 10 ORDYN_SHIM_AFTER_MS=12000 ORDYN_SHIM_HEAP=1 "${big_env[@]}")" >> "$results"
  fi
done
app_ms=$(col app 2); app_kb=$(col app 3); bare_ms=$(col bare 2); bare_kb=$(col bare 3)
cold_ms=$(col cold 2); cold_kb=$(col cold 3)
app_cpu=$(col app 4); cold_cpu=$(col cold 4); bare_cpu=$(col bare 4)
app_second=$(col app 5); cold_second=$(col cold 5); bare_second=$(col bare 5)
echo "start-up of the shipped app (median of $runs): ${app_ms} ms / ${app_kb} KiB (warm: font atlas read back), bare ${bare_ms} ms / ${bare_kb} KiB"
awk -v a="$app_ms" -v b="$bare_ms" -v c="$app_kb" -v d="$bare_kb" \
  'BEGIN {printf "ratios: first frame warm %.2fx (target <= 1.1x), memory %.2fx (target <= 1.4x)\n", a/b, c/d}'
echo "cold start-up (median of $runs, font atlas baked): app ${cold_ms} ms / ${cold_kb} KiB"
awk -v a="$cold_ms" -v b="$bare_ms" -v c="$cold_kb" -v d="$bare_kb" \
  'BEGIN {printf "ratios: first frame cold %.2fx (target <= 1.3x), memory %.2fx\n", a/b, c/d}'
app_idle=$(col appidle 2); chat_idle=$(col chatidle 2); bare_idle=$(col bareidle 2)
echo "idle over 300 frames (median of $runs; the chat's after its first 300): sign-in ${app_idle} cores, chat ${chat_idle} cores, bare ${bare_idle} cores"
awk -v a="$app_idle" -v c="$chat_idle" -v b="$bare_idle" \
  'BEGIN {d = b > 0 ? b : 0.001; printf "ratios: idle CPU sign-in %.1fx, chat %.1fx (target <= 3x)\n", a/d, c/d}'
# Shown frames cost the rasteriser; the others only the frame's update. A
# shooting star shows every frame of its flight, so runs differ.
echo "frames shown while idle (median of $runs): sign-in $(col appidle 3) of $(col appidle 4), chat $(col chatidle 3) of $(col chatidle 4); the bare window shows every frame"
resize_worst=$(col resizeafter 2); steady_worst=$(col resizeafter 3); steady_typical=$(col resizeafter 4)
bare_resize_worst=$(col bareresizeafter 2)
resize_kept=$(grep -c '^resizeafter ' "$results" || true); resize_missed=$(grep -c '^resizemissed ' "$results" || true)
echo "frames after a width change on the chat screen (median of ${resize_kept} runs; ${resize_missed} runs whose window took no width change dropped; main thread CPU, the frames of the 0.4 s from each change): worst ${resize_worst:-0} ms, the same frames without the changes ${steady_worst:-0} ms, a typical frame ${steady_typical:-0} ms"
awk -v r="${resize_worst:-0}" -v s="${steady_typical:-0}" -v w="${steady_worst:-0}" \
  'BEGIN {printf "ratios: worst frame after a width change %.2fx the same frames without it (target <= 2x), %.2fx a typical frame\n", r/(w > 0 ? w : 0.001), r/(s > 0 ? s : 0.001)}'
echo "the bare window's worst frame after the same width changes: ${bare_resize_worst:-0} ms"
# The main thread's own work until its first frame: what waiting for a core
# on a loaded machine does not add to.
echo "main thread's CPU until the first frame (median of $runs): app warm ${app_cpu} ms, cold ${cold_cpu} ms, bare ${bare_cpu} ms"
echo "the second frame, the first with the screen laid out (median of $runs): app warm ${app_second} ms, cold ${cold_second} ms, bare ${bare_second} ms"
big_anon=$(col bigchat 2); big_heap=$(col bigchat 3)
echo "a chat of 100,000 messages open (median of 3 runs, 12 s after the first frame): resident anonymous ${big_anon} KiB, the heap in use ${big_heap} KiB"
with_ms=$(col mmdc 2); with_kb=$(col mmdc 3); without_ms=$(col nommdc 2); without_kb=$(col nommdc 3)
echo "start-up (median of $runs): mmdc on the PATH ${with_ms} ms / ${with_kb} KiB, no mmdc ${without_ms} ms / ${without_kb} KiB"

# The issue's figures, each as its ratio in this run, in one table.
ratio_of() {  # ratio_of FILE PATTERN: the "N.NNx" of the first line matching
  grep -m1 -E "$2" "$1" | grep -oE '[0-9]+[.][0-9]+x' | head -1
}
last_ratio_of() {  # the same, of the last line matching
  grep -E "$2" "$1" | tail -1 | grep -oE '[0-9]+[.][0-9]+x' | head -1
}
cf="$work/chat-frames.txt"
file_ratio=$(grep -m1 -E 'FileReadVsRawLoop' "$work/bench.txt" | grep -oE "ratio=[0-9.]+" | head -1 | cut -d= -f2 || true)
file_one_ratio=$(grep -m1 -E 'FileReadVsOneBuffer' "$work/bench.txt" | grep -oE "ratio=[0-9.]+" | head -1 | cut -d= -f2 || true)
echo
echo "| Figure | Ratio | Target |"
echo "|---|---|---|"
for mode in steady streaming typing; do
  echo "| Chat frame $mode, 100,000 vs 10 messages | $(ratio_of "$cf" "chat frame, $mode +100000") | <= 1.2x |"
done
echo "| Send frame, 100,000 vs 10 messages | $(ratio_of "$cf" 'send +100000') | <= 1.2x |"
echo "| Reply-end frame, 100,000 vs 10 messages | $(ratio_of "$cf" 'reply end +100000') | <= 1.2x |"
for chunk in 256 24; do
  echo "| Frames (CPU, 99th percentile, median of runs) while a 16 MiB reply streams in $chunk-byte chunks at a local server's pace, vs a 1 KiB reply in the same runs | $(ratio_of "$cf" "^worst frame while a 16 MiB reply streams in $chunk-byte") | <= 2x |"
done
awk -v a="$app_idle" -v c="$chat_idle" -v b="$bare_idle" 'BEGIN {d = b > 0 ? b : 0.001;
  printf "| Idle CPU, sign-in / chat screen, vs bare window at the same fps | %.1fx / %.1fx | <= 3x |\n", a/d, c/d}'
awk -v r="${resize_worst:-0}" -v w="${steady_worst:-0}" \
  'BEGIN {printf "| Worst frame (CPU) after a width change on the chat screen, vs the same frames without it | %.2fx | <= 2x |\n", r/(w > 0 ? w : 0.001)}'
echo "| Frame after a width change, vs a steady frame (headless, 10,000 messages) | $(ratio_of "$cf" '^frame after a width change') | <= 2x |"
awk -v r="${resize_worst:-0}" -v b="${bare_resize_worst:-0}" \
  'BEGIN {printf "| Frame after a width change, vs the bare window after the same change | %.2fx | (note) |\n", r/(b > 0 ? b : 0.001)}'
awk -v a="$app_ms" -v c="$cold_ms" -v b="$bare_ms" \
  'BEGIN {printf "| First frame warm / cold vs bare window | %.2fx / %.2fx | <= 1.1x / <= 1.3x |\n", a/b, c/b}'
awk -v a="$app_kb" -v b="$bare_kb" \
  'BEGIN {printf "| Resident memory at the first frames (warm), vs bare window | %.2fx | <= 1.4x |\n", a/b}'
awk -v a="${big_anon:-0}" -v h="${big_heap:-0}" \
  'BEGIN {printf "| Resident memory with a 100,000-message chat open, vs the heap in use | %.2fx | <= 1.3x |\n", a/(h > 0 ? h : 1)}'
awk -v a="$app_cpu" -v c="$cold_cpu" -v b="$bare_cpu" 'BEGIN {d = b > 0 ? b : 0.001;
  printf "| First frame warm / cold, main thread CPU vs bare window | %.2fx / %.2fx | (note) |\n", a/d, c/d}'
awk -v a="$app_second" -v c="$cold_second" -v b="$bare_second" 'BEGIN {d = b > 0 ? b : 0.001;
  printf "| Second frame (the screen laid out) warm / cold vs bare window | %.2fx / %.2fx | (note) |\n", a/d, c/d}'
echo "| Frames to take 1,000 characters typed with no pause, vs the characters' count | $(ratio_of "$cf" '^typing 1000 characters') | <= 1x |"
echo "| Heap per 1,000 messages vs their text | $(last_ratio_of "$cf" '^heap per 1,000') | <= 2x |"
awk -v f="${file_one_ratio:-0}" 'BEGIN {printf "| file_read 50 MB vs a raw loop into one fresh buffer of the file'"'"'s size | %.2fx | <= 1.3x |\n", f}'
awk -v f="${file_ratio:-0}" 'BEGIN {printf "| file_read 50 MB vs a raw loop into one small buffer | %.2fx | (note) |\n", f}'
