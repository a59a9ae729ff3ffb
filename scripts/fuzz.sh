#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (ASan + UBSan) and runs
# each for the given number of seconds (default 60). See fuzz/README.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
out="$here/build/fuzz"
cxx="${CXX_FUZZ:-clang++-14}"
mkdir -p "$out"

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -I"$here/core" -I"$here/gui")
common=("$here/core/ordyn_velk/utf8.cpp")

build() {
  local name="$1"; shift
  echo "fuzz: building $name"
  "$cxx" "${flags[@]}" "$here/fuzz/$name.cpp" "$@" "${common[@]}" -o "$out/$name"
}

build sse_parser_fuzz "$here/gui/client/sse_parser.cpp" "$here/gui/client/stream_events.cpp"
build records_fuzz "$here/core/ordyn_velk/api/records.cpp"

status=0
for name in sse_parser_fuzz records_fuzz; do
  corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  cp -n "$here/fuzz/seeds/$name"/* "$corpus/" 2>/dev/null || true
  echo "fuzz: running $name for ${seconds}s"
  if ! (cd "$out" && ASAN_OPTIONS=detect_leaks=1 "./$name" -max_total_time="$seconds" \
          -artifact_prefix="$out/$name-" -print_final_stats=1 "$corpus" 2>"$out/$name.log"); then
    echo "fuzz: $name found a problem; see $out/$name.log" >&2
    status=1
  fi
  tail -n 12 "$out/$name.log" | grep -E 'stat::number_of_executed_units|Done|ERROR' || true
done
exit $status
