#!/usr/bin/env bash
# Installs everything the build, the tests and the screenshots need, then
# fetches the toolkit's source and the icon font into the build tree. Safe to
# run again: it skips what is already present.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
assets_dir="${1:-$here/build/assets}"

# What the CMake build finds: the compilers, the generator, every
# find_package, pkg_check_modules, find_library and find_program, and the
# files the CMake files name by path (the fonts). The test Setup.packages
# (scripts/package_check.sh) holds this list to what configure found, both
# ways: a package that provides a found file is listed, and a listed one
# provides one.
build_packages=(
  gcc g++ libc6-dev cmake ninja-build pkgconf
  libglfw3-dev libopengl-dev libglx-dev libgl-dev libfreetype-dev
  libcurl4-openssl-dev nlohmann-json3-dev libtomlplusplus-dev
  libspdlog-dev libfmt-dev libmd4c-dev libkf5syntaxhighlighting-dev qtbase5-dev
  libstb-dev libutf8proc-dev libfontconfig-dev
  fonts-inter fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
)

# What the tests, the scripts and the app run or load, each with the program
# or file of it that is used. The same test checks that the package provides
# it and that a program is named somewhere in the tree.
run_packages=(
  "git                git"
  "ca-certificates    /usr/share/ca-certificates"  # npm's and apt's TLS
  "xvfb               xvfb-run"
  "xauth              /usr/bin/xauth"  # xvfb-run's display cookie
  "libgl1-mesa-dri    /usr/lib/*/dri/swrast_dri.so"  # OpenGL under Xvfb
  "libglx-mesa0       /usr/lib/*/libGLX_mesa.so.0"
  "libcurl4           /usr/lib/*/libcurl.so.4"  # HTTP, loaded when first needed
  "xdotool            xdotool"
  "imagemagick        import"
  "python3            python3"
  "curl               curl"
  "xz-utils           xz"  # unpacks the toolkit's source
  "nodejs             node"
  "npm                npm"
  "clang-14           clang++-14"
  "libclang-rt-14-dev /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a"
  "clang-format-14    clang-format-14"
  # The desktop's link opener (links and the sign-in page), and the browser
  # that Mermaid's renderer drives to draw diagrams in replies.
  "xdg-utils          xdg-open"
  "chromium           chromium"
  # The fonts text in other scripts is drawn from (fontconfig picks): most
  # scripts (Hebrew, Arabic, Indic, ...), Chinese, Japanese and Korean, and
  # monochrome emoji (the atlas has one channel: no colour fonts).
  "fonts-noto-core    /usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf"
  "fonts-noto-cjk     /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
  "fonts-symbola      /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"
)

# --list prints the two lists, one package a line with what of it is used
# ("cmake" for the build's), and installs nothing.
if [[ "${1:-}" == "--list" ]]; then
  printf '%s cmake\n' "${build_packages[@]}"
  printf '%s\n' "${run_packages[@]}" | awk '{ print $1, $2 }'
  exit 0
fi

packages=("${build_packages[@]}")
for entry in "${run_packages[@]}"; do packages+=("${entry%% *}"); done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# npm may come with the machine's own Node.js rather than from Debian.
if command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Mermaid's command-line renderer, pinned with every dependency by the lock
# file, goes into the build tree; the app finds it through the PATH that
# `make run` sets. No install script runs (the only one would download a
# browser of its own): it drives Debian's Chromium instead.
mermaid_src="$here/scripts/mermaid"
mermaid_dir="$here/build/tools/mermaid"
if ! cmp -s "$mermaid_src/package-lock.json" "$mermaid_dir/.installed-lock"; then
  echo "setup: installing Mermaid's renderer into $mermaid_dir"
  mkdir -p "$mermaid_dir"
  rm -f "$mermaid_dir/.installed-lock"
  cp "$mermaid_src/package.json" "$mermaid_src/package-lock.json" "$mermaid_dir/"
  (cd "$mermaid_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$mermaid_src/package-lock.json" "$mermaid_dir/.installed-lock"
fi
install -m 644 "$mermaid_src/puppeteer.json" "$mermaid_src/puppeteer-root.json" "$mermaid_dir/"
install -D -m 755 "$mermaid_src/mmdc" "$mermaid_dir/bin/mmdc"

# The icon font comes from the npm registry; only the regular weight is used.
font="$assets_dir/Phosphor.ttf"
expected_size=488636
if [[ ! -f "$font" || $(stat -c %s "$font") -ne $expected_size ]]; then
  mkdir -p "$assets_dir"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent @phosphor-icons/web@2.1.2 >/dev/null)
  tar -xzf "$tmp"/phosphor-icons-web-2.1.2.tgz -C "$tmp" package/src/regular/Phosphor.ttf
  size=$(stat -c %s "$tmp/package/src/regular/Phosphor.ttf")
  if [[ $size -ne $expected_size ]]; then
    echo "setup: Phosphor.ttf is $size bytes, expected $expected_size" >&2
    exit 1
  fi
  mv "$tmp/package/src/regular/Phosphor.ttf" "$font"
fi

# Dear ImGui 1.86, the release Debian 12 ships, from Debian's own source
# package: Debian builds it with 16-bit characters, which turn every
# character past U+FFFF that is typed or pasted into U+FFFD, so the build
# compiles it with 32-bit ones (cmake/toolkit.cmake). The archive is pinned
# by its hash and checked before anything in it is unpacked. Debian's one
# patch adds only its Makefile; the flags of it that matter (stb from
# libstb-dev) are repeated in cmake/toolkit.cmake.
toolkit_dir="$here/build/toolkit"
toolkit_url="https://deb.debian.org/debian/pool/main/i/imgui/imgui_1.86+ds.orig.tar.xz"
toolkit_sha256=0dace0e8e57d298eb6e93af12dc19420cb96330832f6495c733b90aeeef11f64
if [[ "$(cat "$toolkit_dir/.unpacked" 2>/dev/null)" != "$toolkit_sha256" ]]; then
  echo "setup: fetching Dear ImGui 1.86's source into $toolkit_dir"
  tmp_toolkit="$(mktemp -d)"
  curl -fsSL --retry 3 -o "$tmp_toolkit/imgui.tar.xz" "$toolkit_url" ||
    { echo "setup: could not download $toolkit_url" >&2; rm -rf "$tmp_toolkit"; exit 1; }
  got="$(sha256sum "$tmp_toolkit/imgui.tar.xz" | cut -d' ' -f1)"
  if [[ "$got" != "$toolkit_sha256" ]]; then
    echo "setup: $toolkit_url has SHA-256 $got, expected $toolkit_sha256" >&2
    rm -rf "$tmp_toolkit"
    exit 1
  fi
  mkdir "$tmp_toolkit/src"
  xz -dc "$tmp_toolkit/imgui.tar.xz" | tar -x -C "$tmp_toolkit/src" --no-same-owner
  rm -rf "$toolkit_dir"
  mkdir -p "$toolkit_dir"
  mv "$tmp_toolkit/src/imgui-1.86" "$toolkit_dir/imgui-1.86"
  echo "$toolkit_sha256" >"$toolkit_dir/.unpacked"
  rm -rf "$tmp_toolkit"
fi
