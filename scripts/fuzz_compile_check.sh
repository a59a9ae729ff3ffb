#!/usr/bin/env bash
# Compiles the named sources with the fuzz build's compiler and flags
# (scripts/fuzz.sh: clang 14, libFuzzer's instrumentation, ASan + UBSan,
# -O1), each with the include paths and definitions the normal build gives
# it (BUILD_DIR/compile_commands.json). A unit the fuzz build's compiler
# cannot compile, or crashes on, then fails `make test` rather than the next
# fuzzing run. Exits 77 (skipped) where that compiler is missing.
# Usage: fuzz_compile_check.sh BUILD_DIR SOURCE...
set -euo pipefail
build="$1"
shift
cxx="${CXX_FUZZ:-clang++-14}"
command -v "$cxx" >/dev/null 2>&1 || { echo "fuzz_compile_check: no $cxx here"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

status=0
for source in "$@"; do
  # The normal build's flags for this source, less its compiler, output
  # and dependency file.
  if ! python3 - "$build/compile_commands.json" "$source" >"$work/args" <<'PY'; then
import json, shlex, sys
commands, source = sys.argv[1], sys.argv[2]
for entry in json.load(open(commands)):
    if entry["file"] == source:
        words = shlex.split(entry["command"])[1:]
        break
else:
    sys.exit(f"fuzz_compile_check: {source} is not in {commands}")
keep, skip = [], False
for w in words:
    if skip:
        skip = False
    elif w in ("-o", "-MF", "-MT", "-c"):
        skip = w != "-c"
    elif w not in ("-MD",) and w != source and not w.startswith("-O"):
        keep.append(w)
print("\n".join(keep))
PY
    status=1
    continue
  fi
  mapfile -t args <"$work/args"
  if "$cxx" "${args[@]}" -O1 -g -fsanitize=fuzzer-no-link,address,undefined \
      -fno-omit-frame-pointer -fno-sanitize-recover=undefined -fno-crash-diagnostics \
      -c "$source" -o "$work/unit.o" >"$work/log" 2>&1; then
    echo "fuzz_compile_check: $cxx compiles $source"
  else
    echo "fuzz_compile_check: $cxx fails on $source:" >&2
    grep -v '^ *#[0-9]' "$work/log" | head -n 30 >&2
    status=1
  fi
done
exit $status
