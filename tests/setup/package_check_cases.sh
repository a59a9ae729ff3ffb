#!/usr/bin/env bash
# scripts/package_check.sh against this build with one fault put in at a
# time: each case must fail and name what is wrong. Usage: BUILD_DIR
set -euo pipefail
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
check="$here/scripts/package_check.sh"
command -v dpkg-query >/dev/null 2>&1 || exit 77
# The check itself skips a configure without the benchmarks.
grep -q '^ORDYN_BUILD_BENCH:BOOL=OFF$' "$build/CMakeCache.txt" 2>/dev/null && exit 77

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bash "$here/scripts/setup.sh" --list >"$work/list"

# A tree that is this one but for one more CMake file.
mkdir "$work/tree"
for entry in "$here"/* "$here"/.[!.]*; do
  [[ "$(basename "$entry")" == build ]] || ln -s "$entry" "$work/tree/"
done
mkdir "$work/tree/extra"
echo 'find_package(Wayland REQUIRED)  # a find module the check does not know' >"$work/tree/extra/CMakeLists.txt"

# A program of coreutils that nothing here runs (spelled so that this file
# does not name it either).
unnamed="sha$((192 * 2))sum"

# case name | list edit (sed) | source tree | words the failure must hold
cases=(
  "a package the build finds is missing|/^libfreetype-dev /d|$here|freetype2.pc libfreetype-dev"
  "a linked library's package is missing|/^libgmock-dev /d|$here|libgmock.a libgmock-dev"
  "a compiler's package is missing|/^g++ /d|$here|CMAKE_CXX_COMPILER g++"
  "a listed build package nothing uses|\$a libwebp-dev cmake|$here|libwebp-dev nothing"
  "a run program nothing in the tree names|\$a coreutils $unnamed|$here|$unnamed nothing"
  "a run program of another package|\$a xdotool curl|$here|xdotool curl"
  "a package listed twice|\$a xdotool xdotool|$here|xdotool twice"
  "a find the check cannot resolve||$work/tree|Wayland"
)
# The cases run side by side; each writes its verdict to a file of its own.
i=0
for c in "${cases[@]}"; do
  i=$((i + 1))
  (
    IFS='|' read -r name edit tree words <<<"$c"
    sed "$edit" "$work/list" >"$work/list-$i"
    if bash "$check" "$build" --source "$tree" --list "$work/list-$i" >"$work/out-$i" 2>&1; then
      echo "FAIL $name: the check passed"
      exit
    fi
    for w in $words; do
      grep -qF -- "$w" "$work/out-$i" || { echo "FAIL $name: no '$w' in:"; cat "$work/out-$i"; }
    done
  ) >"$work/verdict-$i" &
done
wait
cat "$work"/verdict-*
! grep -q '^FAIL' "$work"/verdict-*
