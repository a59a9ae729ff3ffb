#!/usr/bin/env bash
# Formats every C++ source with the project's .clang-format (clang-format 14,
# the version setup installs, so every machine formats alike). With --check
# nothing is written: the files that would change are listed and the script
# fails, which is how the test suite holds the tree to it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [[ -z "$formatter" ]]; then
  echo "format: clang-format-14 is missing: run scripts/setup.sh" >&2
  exit 2
fi

dirs=(core gui testing tests bench fuzz)
mapfile -t files < <(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) \
  -not -path 'fuzz/corpus/*' -not -path 'fuzz/crashers/*' | sort)

if [[ "${1:-}" == "--check" ]]; then
  # Batches of files per clang-format run (its start-up is most of the cost),
  # spread over the cores; the files that would change are read from the
  # runs' violation lines.
  mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" \
    "$formatter" --dry-run --Werror 2>&1 >/dev/null |
    sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' | sort -u)
  if ((${#bad[@]})); then
    printf 'format: %s is not formatted (make format)\n' "${bad[@]}" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files formatted"
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$formatter" -i
fi
