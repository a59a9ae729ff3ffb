#!/usr/bin/env bash
# Tries the README's commands as a new user would, on a Debian 12 that has
# nothing the project did not install itself: a minimal bookworm made with
# debootstrap from this machine's Debian source, with only git, make,
# ca-certificates and sudo added. A clone of the commit is made inside it,
# then, as root there: `make test`, then `make screenshot` (the app's window
# under Xvfb), then the README's other commands: the walks, `make screens`,
# `make format` and `make bench` must end well; `make run`, `make run-fake`
# (under Xvfb) and `make fake-server` must still be running after a while.
# With FRESH_ASAN=1, `make test ASAN=1` last (8 GB and an hour more). Prints
# each step's result and time; exits non-zero when one failed. The logs stay
# in DIR/logs.
#
# It takes an hour or more, so it is no part of `make test`: run it before
# closing a change to scripts/setup.sh, the CMake files or the dependencies.
#
# Usage: sudo scripts/fresh_machine_check.sh DIR [COMMIT]    (default HEAD)
#        sudo scripts/fresh_machine_check.sh --base DIR      (the base only)
#        sudo scripts/fresh_machine_check.sh --again DIR [STEP...]
# --again runs the steps (all, or the named ones: make-test, walk-fake...)
# once more in the system a failed run left, with what it installed and
# built, e.g. after the machine itself ran out of disk in the middle.
# DIR holds the base system (DIR/base, made once and reused), the system of
# one run (DIR/run, made anew from the base each time) and the logs. Keep it
# outside the repository. Needs root (debootstrap, chroot, mounts); installs
# debootstrap when it is missing. Only committed work is tried.
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is passed to the builds inside.
set -euo pipefail

base_only=0
again=0
if [[ "${1:-}" == "--base" ]]; then base_only=1; shift; fi
if [[ "${1:-}" == "--again" ]]; then again=1; shift; fi
if [[ $# -lt 1 ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
[[ $(id -u) -eq 0 ]] || { echo "fresh_machine_check: needs root" >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$1"
dir="$(cd "$1" && pwd)"
only=()
if ((again)); then
  only=("${@:2}")
  commit=""
else
  commit="$(git -C "$here" rev-parse --verify "${2:-HEAD}^{commit}")"
fi
case "$dir/" in
  "$here"/*) echo "fresh_machine_check: $dir is inside the repository" >&2; exit 2 ;;
esac

base="$dir/base"
run="$dir/run"
logs="$dir/logs"
suite=bookworm
added=(git make ca-certificates sudo)

say() { echo "fresh_machine_check: $*"; }

# The first Debian source of this machine that serves the suite, from
# deb822 .sources files or a one-line sources.list.
debian_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    awk -v suite="$suite" '
      /^[ \t]*$/ { if (uri != "" && hit) { print uri; exit } uri = ""; hit = 0; next }
      /^URIs:/   { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) hit = 1 }
      END        { if (uri != "" && hit) print uri }' "$f" | head -n1
  done | head -n1 | grep . && return
  awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }' \
    /etc/apt/sources.list 2>/dev/null | grep .
}

# Everything mounted under a folder, deepest first.
mounts_under() {
  awk -v d="$1" '$2 == d || index($2, d "/") == 1 { print $2 }' /proc/mounts | sort -r
}

# Processes whose root is the run's system were started by this check: they
# are stopped, then what was mounted there is unmounted.
leave_run() {
  local p pids=()
  for p in /proc/[0-9]*; do
    [[ "$(readlink "$p/root" 2>/dev/null)" == "$run" ]] && pids+=("${p#/proc/}")
  done
  if ((${#pids[@]})); then kill -KILL "${pids[@]}" 2>/dev/null || true; fi
  local m
  for m in $(mounts_under "$run"); do umount -l "$m" || true; done
  return 0
}

# Removes the run's system, refusing while anything is mounted inside it
# (a bind of /dev would otherwise be emptied with it).
remove_run() {
  [[ -e "$run" ]] || return 0
  if [[ -n "$(mounts_under "$run")" ]]; then
    echo "fresh_machine_check: still mounted under $run:" >&2
    mounts_under "$run" >&2
    exit 1
  fi
  rm -rf --one-file-system "$run"
}

make_base() {
  [[ -f "$base/.complete" ]] && return
  command -v debootstrap >/dev/null || {
    say "installing debootstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  }
  local mirror
  mirror="$(debian_mirror)" || { echo "fresh_machine_check: no Debian $suite source in /etc/apt" >&2; exit 1; }
  say "making a minimal $suite from $mirror in $base"
  rm -rf --one-file-system "$base"
  debootstrap --variant=minbase "$suite" "$base" "$mirror" >"$dir/debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir/debootstrap.log" >&2; exit 1; }
  # The same sources as this machine (updates and security too), so the
  # packages match what it has.
  rm -f "$base/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/*.sources "$base/etc/apt/sources.list.d/" 2>/dev/null || true
  [[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$base/etc/apt/sources.list"
  find "$base/etc/apt/sources.list.d" -type f ! -name '*.sources' ! -name '*.list' -delete
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  chroot "$base" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends ${added[*]} && apt-get clean" \
    >>"$dir/debootstrap.log" 2>&1 || { tail -n 20 "$dir/debootstrap.log" >&2; exit 1; }
  touch "$base/.complete"
  say "base ready: $(du -sh --one-file-system "$base" | cut -f1)"
}

make_base
((base_only)) && exit 0

trap 'leave_run || true' EXIT
leave_run
if ((again)); then
  [[ -d "$run/root/ordyn-velk-gui" ]] || { echo "fresh_machine_check: no run left in $run" >&2; exit 2; }
  say "again in $run"
else
  remove_run
  mkdir -p "$logs"
  rm -f "$logs"/*.log
  say "a fresh system in $run"
  cp -a "$base" "$run"
  rm -f "$run/.complete"
fi
cp /etc/resolv.conf "$run/etc/resolv.conf"
mount -t proc proc "$run/proc"
mount -t sysfs sysfs "$run/sys"
# A /dev of its own with the usual nodes, not this machine's.
mount -t tmpfs -o mode=755,nosuid tmpfs "$run/dev"
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 666 "$run/dev/$name" c "$major" "$minor"
done
mkdir -m 755 "$run/dev/pts"
mkdir -m 1777 "$run/dev/shm"
mount -t devpts devpts "$run/dev/pts" -o newinstance,ptmxmode=0666
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$run/dev/shm"
ln -s pts/ptmx "$run/dev/ptmx"
ln -s /proc/self/fd "$run/dev/fd"
ln -s /proc/self/fd/0 "$run/dev/stdin"
ln -s /proc/self/fd/1 "$run/dev/stdout"
ln -s /proc/self/fd/2 "$run/dev/stderr"

# The certificate authorities this machine adds for its own network (a
# proxy that inspects TLS) are trusted inside too, by the system and by
# Node.js as here; nothing else of this machine's set-up is carried over.
ca_env=()
if ((!again)) && compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$run/usr/local/share/ca-certificates/"
  chroot "$run" /usr/sbin/update-ca-certificates >/dev/null
  ca_env=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
fi

if ((again)); then
  compgen -G "$run/usr/local/share/ca-certificates/*.crt" >/dev/null &&
    ca_env=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
else
  say "cloning $commit"
  git clone -q --no-hardlinks "$here" "$run/root/ordyn-velk-gui"
  git -C "$run/root/ordyn-velk-gui" checkout -q --detach "$commit"
fi

# One README command inside the system, as root, with the environment a
# fresh login has; its output goes to DIR/logs/NAME.log.
# A build's parallelism set here (a shared machine) holds inside too.
jobs=()
[[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]] && jobs+=("CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL")

failed=()
# step NAME COMMAND...: COMMAND must end with status 0.
# A name ending in "@SECONDS" is a program that runs until stopped: it must
# still be running after SECONDS (it is then stopped, and that counts as 0).
step() {
  local name="$1"; shift
  local start=0 end=0 rc=0 up=""
  if [[ "$name" == *@* ]]; then
    up="${name#*@}"
    name="${name%@*}"
  fi
  if ((${#only[@]})) && [[ " ${only[*]} " != *" $name "* ]]; then return 0; fi
  if [[ -n "$up" ]]; then
    set -- "timeout $up $*; rc=\$?; [ \$rc -eq 124 ] && exit 0; echo 'ended before ${up}s'; exit \$((rc ? rc : 1))"
  fi
  start=$(date +%s)
  chroot "$run" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM=dumb LANG=C.UTF-8 "${jobs[@]}" "${ca_env[@]}" sh -c "cd /root/ordyn-velk-gui && $*" >"$logs/$name.log" 2>&1 || rc=$?
  end=$(date +%s)
  printf '%-28s exit %-3s %4d min %02d s\n' "$*" "$rc" $(((end - start) / 60)) $(((end - start) % 60)) |
    tee -a "$logs/summary.txt"
  if ((rc)); then
    failed+=("$name")
    tail -n 40 "$logs/$name.log" | sed 's/^/    /'
  fi
}

((again)) || : >"$logs/summary.txt"
step make-test make test
step make-screenshot make screenshot
if [[ -f "$run/root/ordyn-velk-gui/build/screenshot.png" ]]; then
  cp "$run/root/ordyn-velk-gui/build/screenshot.png" "$logs/screenshot.png"
fi
step walk-fake make walk-fake
step walk-goals make walk-goals
step walk-typing make walk-typing
step screens make screens
step format make format
step bench make bench
step run@60 xvfb-run -a -s "'-screen 0 1280x800x24'" make run
step run-fake@60 xvfb-run -a -s "'-screen 0 1280x800x24'" make run-fake SESSION=1
step fake-server@20 make fake-server
[[ "${FRESH_ASAN:-0}" == 1 ]] && step make-test-asan make test ASAN=1

leave_run
if ((${#failed[@]})); then
  say "failed: ${failed[*]} (logs in $logs)"
  exit 1
fi
say "every step passed (logs in $logs)"
remove_run
