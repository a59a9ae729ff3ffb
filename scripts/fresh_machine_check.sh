#!/usr/bin/env bash
# Tries the README's commands as a new user would, on a Debian 12 that has
# nothing the project did not install itself: a minimal bookworm made with
# debootstrap from this machine's Debian source, with only git, make,
# ca-certificates and sudo added. The README's two paths are tried in turn:
#   - a normal user who may use sudo, with a clone of the commit in their
#     home: `make run` (the setup installs through sudo), judged by a
#     screenshot of its window, which must be the sign-in screen (compared
#     with the probe's sign-in screen drawn in the same system), then
#     `make test`;
#   - root, with a clone of its own: `make test`, then `make screenshot` (the
#     app's window under Xvfb), then the README's other commands: the walks,
#     `make screens`, `make format` and `make bench` must end well;
#     `make run-fake` (under Xvfb) and `make fake-server` must still be
#     running after a while.
# With FRESH_ASAN=1, `make test ASAN=1` last (8 GB and an hour more). Prints
# each step's result and time, then the README's first-run figures as
# measured (downloads, installed size, caches, build folders, the system's
# growth, the first `make test`'s time) beside the README's own; exits
# non-zero when a step failed. The logs stay in DIR/logs.
#
# The user's window is shown on a virtual display this machine runs
# (Xvfb, xdotool and ImageMagick from scripts/setup.sh), so that nothing is
# installed in the fresh system before its own setup does.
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
user=newcomer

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

# Whether process $1 (its /proc folder) was started by this check: chrooted
# into the run's system, or in a mount namespace whose root is the system
# (see inside): its root mount is then the system's folder bound.
in_run() {
  [[ "$(readlink "$1/root" 2>/dev/null)" == "$run" ]] && return 0
  awk -v d="$run" '$5 == "/" && $4 == d { found = 1 } END { exit !found }' \
    "$1/mountinfo" 2>/dev/null
}

# Processes of the run are stopped, then what was mounted there is unmounted.
leave_run() {
  local p pids=()
  for p in /proc/[0-9]*; do
    in_run "$p" && pids+=("${p#/proc/}")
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

# --- the window of `make run`, judged by its screenshot ----------------------

# A virtual display of this machine that the system's programs reach through
# its socket, bound into the system's /tmp/.X11-unix.
display_env=()
xvfb_pid=""
start_display() {
  local n
  for n in $(seq 70 99); do
    [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]] || break
  done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [[ -S "/tmp/.X11-unix/X$n" ]] && break; sleep 0.1; done
  mkdir -p "$run/tmp/.X11-unix"
  chmod 1777 "$run/tmp/.X11-unix"
  touch "$run/tmp/.X11-unix/X$n"
  mount --bind "/tmp/.X11-unix/X$n" "$run/tmp/.X11-unix/X$n"
  display=":$n"
  display_env=(DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1)
}
stop_display() {
  [[ -n "$xvfb_pid" ]] || return 0
  umount "$run/tmp/.X11-unix/X${display#:}" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  display_env=()
}

# --- the README's first-run figures -----------------------------------------

mb() { echo $((($1 + 524288) / 1048576)); }
# A path that is not there counts 0 (du then ends with status 1).
bytes() { { du -sbx "$@" 2>/dev/null || true; } | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# Right after the first `make run`: what it downloaded, installed and built.
measure_first_run() {
  local clone="$run/home/$user/ordyn-velk-gui" debs=0 count=0 f
  for f in "$run"/var/cache/apt/archives/*.deb; do
    [[ -f "$f" ]] || continue
    debs=$((debs + $(stat -c %s "$f")))
    count=$((count + 1))
  done
  local apt_cache npm_cache npm_tree dev other grown installed
  apt_cache=$(bytes "$run/var/cache/apt" "$run/var/lib/apt/lists")
  npm_cache=$(bytes "$run/home/$user/.npm" "$run/root/.npm")
  npm_tree=$(bytes "$clone/build/tools")
  dev=$(bytes "$clone/build/dev")
  other=$(bytes "$clone/build/assets" "$clone/build/toolkit")
  grown=$(($(bytes "$run") - base_bytes))
  installed=$((grown - apt_cache - npm_cache - npm_tree - dev - other -
    $(bytes "$clone" "$run/root/ordyn-velk-gui" --exclude=build)))
  {
    echo "first run (make run as $user), measured:"
    echo "  Debian packages downloaded: $count, $(mb "$debs") MB"
    echo "  installed by them:          $(mb "$installed") MB"
    echo "  apt cache and lists:        $(mb "$apt_cache") MB"
    echo "  npm cache:                  $(mb "$npm_cache") MB"
    echo "  npm tree (build/tools):     $(mb "$npm_tree") MB"
    echo "  build/dev:                  $(mb "$dev") MB"
    echo "  build/assets, build/toolkit: $(mb "$other") MB"
    echo "  the system grew by:         $(mb "$grown") MB"
    if ((first_run_seconds)); then
      echo "  make run took:              $((first_run_seconds / 60)) min"
    else
      echo "  make run took:              (not known: measured by --again)"
    fi
  } >"$logs/figures.txt"
}

# The figures beside the README's own paragraph, and the first `make test`s.
print_figures() {
  [[ -f "$logs/figures.txt" ]] || return 0
  cat "$logs/figures.txt"
  grep -E '^make test ' "$logs/summary.txt" | sed 's/^/  first /' || true
  echo "the README says:"
  awk '/^The first run costs/ { on = 1 } on && /^$/ { exit } on { print "  " $0 }' \
    "$run/root/ordyn-velk-gui/README.md"
}

make_base
((base_only)) && exit 0
base_bytes=$(bytes "$base")

trap 'stop_display; leave_run || true' EXIT
leave_run
if ((again)); then
  [[ -d "$run/root/ordyn-velk-gui" ]] || { echo "fresh_machine_check: no run left in $run" >&2; exit 2; }
  say "again in $run"
else
  remove_run
  mkdir -p "$logs"
  rm -f "$logs"/*.log "$logs/figures.txt"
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
  # The normal user of the README's other path: sudo may run anything (the
  # setup asks it for apt-get), without a password since nobody types here.
  chroot "$run" /usr/sbin/useradd -m -s /bin/bash "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$run/etc/sudoers.d/$user"
  chmod 440 "$run/etc/sudoers.d/$user"
  git clone -q --no-hardlinks "$here" "$run/home/$user/ordyn-velk-gui"
  git -C "$run/home/$user/ordyn-velk-gui" checkout -q --detach "$commit"
  chroot "$run" /bin/chown -R "$user:$user" "/home/$user/ordyn-velk-gui"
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
  inside "$*" >"$logs/$name.log" 2>&1 || rc=$?
  end=$(date +%s)
  report "$name" "$*" "$rc" $((end - start))
}

# inside COMMAND: runs it in the system, in the clone of the one it runs as
# ($as: root, or the user), with the environment a fresh login has.
as=root
inside() {
  local home=/root
  [[ "$as" == root ]] || home="/home/$as"
  local command=(/usr/bin/env -i HOME="$home" USER="$as" LOGNAME="$as"
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    TERM=dumb LANG=C.UTF-8 "${jobs[@]}" "${ca_env[@]}" "${display_env[@]}"
    sh -c "cd $home/ordyn-velk-gui && $1")
  local ids=()
  # By number: the names are the system's, not this machine's.
  [[ "$as" == root ]] || ids=(--userspec="$(chroot "$run" id -u "$as"):$(chroot "$run" id -g "$as")")
  # Not a chroot: there the kernel lets no one make a user namespace (which
  # a user's shell calls in the app and the diagrams' browser make, as on
  # any desktop), and "/" is no mount point, so a namespace cannot make its
  # mounts private. Each step gets a mount namespace of its own whose root
  # the system is, as a machine's own root is.
  unshare --mount --propagation private sh -c '
    mount --rbind "$1" "$1" && cd "$1" && old="$(mktemp -d "$1/.host.XXXXXX")" &&
      pivot_root . "$old" && umount -l "/${old##*/}" && rmdir "/${old##*/}" &&
      shift && exec chroot "$@"' \
    sh "$run" "${ids[@]}" / "${command[@]}"
}

# report NAME WHAT STATUS SECONDS
report() {
  local who=""
  [[ "$as" == root ]] || who=" (as $as)"
  printf '%-40s exit %-3s %4d min %02d s\n' "$2$who" "$3" $(($4 / 60)) $(($4 % 60)) |
    tee -a "$logs/summary.txt"
  if (($3)); then
    failed+=("$1")
    tail -n 40 "$logs/$1.log" | sed 's/^/    /'
  fi
}

# Stops what runs in the system as the user (the app of `make run`).
stop_users_programs() {
  local p uid
  uid="$(chroot "$run" id -u "$as")"
  for p in /proc/[0-9]*; do
    in_run "$p" || continue
    [[ "$(stat -c %u "$p" 2>/dev/null)" == "$uid" ]] && kill -TERM "${p#/proc/}" 2>/dev/null
  done
  return 0
}

# `make run` as the user on the virtual display: the first run sets up and
# builds, then the window opens. Once it has drawn for a few seconds its
# screenshot is taken and the app is stopped. The step passes when the
# screenshot is the sign-in screen: not blank, and close to the probe's
# sign-in screen drawn in the same system (only the moving background
# differs). Its limit is the first build's: hours on a small machine.
run_and_shoot() {
  local name=make-run start end rc=0 pid win="" shot="$logs/make-run.png" ref="$logs/sign-in-reference.png"
  if ((${#only[@]})) && [[ " ${only[*]} " != *" $name "* ]]; then return 0; fi
  start_display
  start=$(date +%s)
  inside "make run" >"$logs/$name.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && (($(date +%s) - start < 5 * 3600)); do
    win="$(DISPLAY="$display" xdotool search --onlyvisible --name . 2>/dev/null | head -n1 || true)"
    [[ -n "$win" ]] && break
    sleep 10
  done
  end=$(date +%s)
  if [[ -z "$win" ]]; then
    echo "make run ended or ran $(((end - start) / 60)) min without showing a window" >>"$logs/$name.log"
    rc=1
  else
    sleep 8
    DISPLAY="$display" import -window "$win" "$shot" 2>>"$logs/$name.log" || rc=1
  fi
  stop_users_programs
  wait "$pid" 2>/dev/null || true
  if ((rc == 0)); then
    rm -f "$run/tmp/sign-in.png"
    inside "build/dev/testing/ordyn-probe --frames 40 --screenshot /tmp/sign-in.png" \
      >>"$logs/$name.log" 2>&1 && cp "$run/tmp/sign-in.png" "$ref" || rc=1
  fi
  if ((rc == 0)); then
    rc=1
    # Normalised root-mean-square difference, 0 (same) to 1: about 0.01
    # for the sign-in screen against the probe's, 0.09 for a black window
    # and 0.11 for the velk servers' screen.
    local diff
    # compare's status is 1 whenever the images differ at all: only its
    # figure counts here.
    diff="$({ compare -metric RMSE "$shot" "$ref" null: 2>&1 || true; } |
      sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')"
    echo "screenshot against the probe's sign-in screen: RMSE ${diff:-none}" >>"$logs/$name.log"
    cp "$shot" "$run/tmp/make-run.png"
    if [[ -n "$diff" ]] && inside "build/dev/testing/ordyn-probe --check /tmp/make-run.png" \
      >>"$logs/$name.log" 2>&1 && awk -v d="$diff" 'BEGIN { exit !(d < 0.04) }'; then
      rc=0
    else
      echo "the window is not the sign-in screen (see $shot)" >>"$logs/$name.log"
    fi
  fi
  stop_display
  report "$name" "make run" "$rc" $((end - start))
  ((again)) || first_run_seconds=$((end - start))
}

((again)) || : >"$logs/summary.txt"
# The user's path first, on the untouched system: its setup installs
# everything through sudo, and the figures are those of a first run.
as="$user"
first_run_seconds=0
run_and_shoot
# Once per run's system: --again after a run that stopped before this point
# measures what the first run left (its time is then not known).
[[ -f "$logs/figures.txt" ]] || measure_first_run
step user-make-test make test
as=root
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
step run-fake@60 xvfb-run -a -s "'-screen 0 1280x800x24'" make run-fake SESSION=1
step fake-server@20 make fake-server
[[ "${FRESH_ASAN:-0}" == 1 ]] && step make-test-asan make test ASAN=1

print_figures | tee -a "$logs/summary.txt"
leave_run
if ((${#failed[@]})); then
  say "failed: ${failed[*]} (logs in $logs)"
  exit 1
fi
say "every step passed (logs in $logs)"
remove_run
