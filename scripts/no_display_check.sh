#!/usr/bin/env bash
# Without a display the window cannot be made: the program must say
# "Error: ..." on standard error and exit with status 1.
set -uo pipefail
probe="$1"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY LOG_FILE=off "$probe" --frames 1 2>&1 >/dev/null)
status=$?
if [[ $status -ne 1 ]]; then echo "expected exit status 1, got $status"; exit 1; fi
if [[ "$err" != Error:\ * ]]; then echo "expected 'Error: ...' on stderr, got: $err"; exit 1; fi
echo "ok: $err"
