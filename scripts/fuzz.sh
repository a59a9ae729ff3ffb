#!/usr/bin/env bash
# Builds the fuzz targets in fuzz/ as libFuzzer binaries with clang (ASan +
# UBSan, CMake folder build/fuzz) and runs each, one process apiece, for the
# given number of seconds (default 60). Names after the seconds pick targets
# (default: all). FUZZ_JOBS targets run at once (default 1, at most 2).
# With --keep first, what the runs found that adds coverage is merged into
# fuzz/corpus/<target>, the corpus `make test` replays. See fuzz/README.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
keep=0
if [[ "${1:-}" == "--keep" ]]; then
  keep=1
  shift
fi
seconds="${1:-60}"
shift || true
all=(reply_fuzz sse_parser_fuzz records_fuzz dotenv_fuzz session_file_fuzz gui_settings_fuzz
     stored_messages_fuzz tool_events_fuzz manage_rows_fuzz font_atlas_cache_fuzz input_fuzz
     glyph_fallback_fuzz tool_prompt_fuzz picture_fuzz utf8_validator_fuzz)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all[@]}")
jobs="${FUZZ_JOBS:-1}"
((jobs >= 1 && jobs <= 2)) || jobs=1
out="$here/build/fuzz"

cmake -S "$here" -B "$out" -G Ninja \
  -DCMAKE_C_COMPILER="${CC_FUZZ:-clang-14}" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++-14}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DORDYN_FUZZ=ON -DORDYN_BUILD_TESTS=OFF -DORDYN_BUILD_BENCH=OFF >/dev/null
CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}" \
  cmake --build "$out" --target "${targets[@]}"

run() {
  local name="$1" corpus="$out/corpus/$1"
  mkdir -p "$corpus"
  cp -n "$here/fuzz/corpus/$name"/* "$corpus/" 2>/dev/null || true
  cp -n "$here/fuzz/crashers/$name"/* "$corpus/" 2>/dev/null || true
  echo "fuzz: running $name for ${seconds}s"
  if ! (cd "$out" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$here/testing/lsan.supp" "./fuzz/$name" -max_total_time="$seconds" \
          -timeout=10 -max_len=8192 -artifact_prefix="$out/$name-" -print_final_stats=1 \
          "$corpus" >"$out/$name.log" 2>&1); then
    echo "fuzz: $name found a problem; see $out/$name.log" >&2
    return 1
  fi
  grep -E '^(stat::number_of_executed_units|Done [0-9]+ runs)' "$out/$name.log" | sed "s/^/fuzz: $name: /" || true
  if ((keep)); then
    "$out/fuzz/$name" -merge=1 "$here/fuzz/corpus/$name" "$corpus" >>"$out/$name.log" 2>&1
  fi
}

status=0
running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  run "$name" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
