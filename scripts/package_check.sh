#!/usr/bin/env bash
# Holds scripts/setup.sh's package list to what the build really uses, so a
# package that only happens to be on this machine (brought by another one,
# or left over) cannot hide a missing install step.
#
# Reads every find_package, pkg_check_modules, pkg_search_module,
# find_library, find_program, find_file and find_path of the CMake files,
# the compilers and the generator, and every file the CMake files name by an
# absolute path; takes what configure found for each from BUILD_DIR's cache
# (pkg-config for the modules); finds the Debian package that owns each file
# (dpkg -S) and fails when:
#   - that package is not in the setup's build list;
#   - the setup's build list names a package none of those files come from;
#   - a library the build links (BUILD_DIR/build.ninja's link lines) comes
#     from a package neither listed nor a dependency of a listed one (Qt's
#     libraries come with qtbase5-dev);
#   - a run entry's program or file is missing, is not its package's, or
#     (a program) is named nowhere in the tree;
#   - a find cannot be resolved (a find module this check does not know).
# Exits 77 (skipped) where there is no dpkg.
#
# Usage: package_check.sh BUILD_DIR [--source DIR] [--list FILE]
#   --source: the tree whose CMake files are read (default: this repository)
#   --list:   "package use" lines as `scripts/setup.sh --list` prints them
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?usage: package_check.sh BUILD_DIR [--source DIR] [--list FILE]}"
shift
source_dir="$here"
list_file=""
while (($#)); do
  case "$1" in
    --source) source_dir="$2"; shift 2 ;;
    --list) list_file="$2"; shift 2 ;;
    *) echo "package_check: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "package_check: no dpkg here, nothing to check"
  exit 77
fi
cache="$build/CMakeCache.txt"
[[ -f "$cache" ]] || { echo "package_check: no $cache (configure first)" >&2; exit 2; }

problems=()
problem() { problems+=("$*"); }

# --- the setup's lists -------------------------------------------------------
declare -A build_listed=() run_use=() listed=()
if [[ -n "$list_file" ]]; then
  list="$(cat "$list_file")"
else
  list="$(bash "$here/scripts/setup.sh" --list)"
fi
while read -r pkg use; do
  [[ -n "$pkg" ]] || continue
  [[ -z "${listed[$pkg]:-}" ]] || problem "setup lists $pkg twice"
  listed[$pkg]=1
  if [[ "$use" == cmake ]]; then build_listed[$pkg]=1; else run_use[$pkg]="$use"; fi
done <<<"$list"

# --- what configure found ----------------------------------------------------
# The cache's entries, read once (each lookup is a fork less).
declare -A cache_entries=()
while IFS= read -r line; do
  [[ "$line" =~ ^([A-Za-z0-9_.+-]+):[A-Z]+=(.*)$ ]] || continue
  cache_entries[${BASH_REMATCH[1]}]="${BASH_REMATCH[2]}"
done <"$cache"
cache_value() {  # NAME: the cache entry's value, empty when unset or not found
  local v="${cache_entries[$1]:-}"
  [[ "$v" == *-NOTFOUND || "$v" == NOTFOUND ]] && v=""
  printf '%s' "$v"
}

# A configure that leaves the benchmarks out never searches for what they
# use, so it cannot tell a needed package from an unused one: the check
# runs against a full configure (the dev preset) and skips the others.
if [[ "$(cache_value ORDYN_BUILD_BENCH)" == OFF ]]; then
  echo "package_check: skipped: this configure leaves the benchmarks out (ORDYN_BUILD_BENCH=OFF)"
  exit 77
fi

# The paths under which dpkg may record a file, in order: each link of its
# chain (alternatives), each as it is and with or without the /usr of a
# merged /usr. Fills the array cands.
candidates() {
  local path="$1" target
  cands=()
  for _ in 1 2 3 4 5 6 7 8; do
    cands+=("$path" "${path#/usr}" "/usr$path")
    [[ -L "$path" ]] || return 0
    target="$(readlink "$path")"
    [[ "$target" == /* ]] || target="${path%/*}/$target"
    path="$target"
  done
}

# One dpkg query for every file (a query reads the whole database), then
# owner[file] is the package of the first of its paths that dpkg knows.
declare -A owner=()
find_owners() {
  local f c line pkgs path all=()
  declare -A by_path=() chain=()
  for f; do
    [[ -n "$f" && -z "${chain[$f]:-}" ]] || continue
    candidates "$f"
    chain[$f]="${cands[*]}"
    all+=("${cands[@]}")
  done
  ((${#all[@]})) || return 0
  while IFS= read -r line; do
    [[ "$line" == *": /"* && "$line" != "diversion by"* ]] || continue
    pkgs="${line%%: /*}"; path="/${line#*: /}"
    pkgs="${pkgs%%, *}"
    by_path[$path]="${pkgs%%:*}"
  done < <(dpkg-query -S "${all[@]}" 2>/dev/null || true)
  for f in "${!chain[@]}"; do
    for c in ${chain[$f]}; do
      [[ -n "${by_path[$c]:-}" ]] && { owner[$f]="${by_path[$c]}"; break; }
    done
  done
}

# Each need is "how it was asked<TAB>file"; the build list must hold each
# file's package, and every package of the build list must be one of them.
needs=()
need() { needs+=("$1"$'\t'"$2"); }

# Calls of the CMake files, one a line with comments dropped and arguments
# joined: "file: name(args)".
cmake_calls() {
  local f
  while IFS= read -r -d '' f; do
    sed 's/#.*//' "$f" | tr '\n' ' ' |
      grep -oE '\b(find_package|pkg_check_modules|pkg_search_module|find_library|find_program|find_file|find_path)[[:space:]]*\([^)]*\)' |
      sed "s|^|${f#"$source_dir"/}: |" || true
  done < <(find -L "$source_dir" \( -name build -o -name .git -o -name node_modules \) -prune -o \
    -type f \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 | sort -z)
}

# Absolute paths under /usr named in the CMake files (embedded fonts).
cmake_paths() {
  find -L "$source_dir" \( -name build -o -name .git -o -name node_modules \) -prune -o \
    -type f \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 |
    xargs -0 sed 's/#.*//' | grep -oE '(^|[[:space:]("])/usr/[^[:space:]")]+' |
    sed -E 's/^[[:space:]("]//' | sort -u || true
}

pkg_config="$(cache_value PKG_CONFIG_EXECUTABLE)"
pkg_config="${pkg_config:-pkg-config}"
module_words=" REQUIRED QUIET IMPORTED_TARGET GLOBAL NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH "

# A find module's results: the variables CMake's own Find*.cmake leaves for
# what the build uses of it. A module not here is a problem to fix here.
module_needs() {  # CALL NAME
  local call="$1" name="$2" v
  case "$name" in
    Threads) need "$call" /usr/include/pthread.h ;;
    PkgConfig) need "$call" "$(cache_value PKG_CONFIG_EXECUTABLE)" ;;
    OpenGL)
      # OpenGL::GL: the vendor-neutral libraries where they were found,
      # else the old libGL; and the header.
      v="$(cache_value OPENGL_opengl_LIBRARY)"
      if [[ -n "$v" ]]; then
        need "$call" "$v"
        need "$call" "$(cache_value OPENGL_glx_LIBRARY)"
      else
        need "$call" "$(cache_value OPENGL_gl_LIBRARY)"
      fi
      need "$call" "$(cache_value OPENGL_INCLUDE_DIR)/GL/gl.h" ;;
    CURL)
      v="$(cache_value CURL_LIBRARY_RELEASE)"
      need "$call" "${v:-$(cache_value CURL_LIBRARY)}"
      need "$call" "$(cache_value CURL_INCLUDE_DIR)/curl/curl.h" ;;
    *) problem "$call: found by a find module this check does not know (teach module_needs)" ;;
  esac
}

while IFS= read -r line; do
  call="${line#*: }"
  kind="${call%%(*}"; kind="${kind%%[[:space:]]*}"
  read -r -a args <<<"${call#*(}"
  args[-1]="${args[-1]%)}"
  [[ -n "${args[-1]}" ]] || unset 'args[-1]'
  case "$kind" in
    pkg_check_modules | pkg_search_module)
      for m in "${args[@]:1}"; do
        [[ "$module_words" == *" $m "* ]] && continue
        m="${m%%[<>=]*}"
        if pc="$("$pkg_config" --path "$m" 2>/dev/null)" && [[ -n "$pc" ]]; then
          need "$call" "$pc"
        else
          problem "$line: pkg-config does not find module $m"
        fi
      done ;;
    find_package)
      name="${args[0]}"
      dir="$(cache_value "${name}_DIR")"
      if [[ -n "$dir" ]]; then
        lower="${name,,}"
        config=""
        for c in "$dir/${name}Config.cmake" "$dir/${lower}-config.cmake" "$dir/${name}-config.cmake"; do
          [[ -f "$c" ]] && { config="$c"; break; }
        done
        if [[ -n "$config" ]]; then need "$call" "$config"; else problem "$line: no config file in $dir"; fi
        # Components with configs of their own (Qt5 Core -> Qt5Core_DIR).
        for comp in "${args[@]:1}"; do
          d="$(cache_value "${name}${comp}_DIR")"
          [[ -n "$d" && -f "$d/${name}${comp}Config.cmake" ]] && need "$call" "$d/${name}${comp}Config.cmake"
        done
      else
        module_needs "$line" "$name"
      fi ;;
    find_library | find_program | find_file | find_path)
      var="${args[0]}"
      v="$(cache_value "$var")"
      if [[ -z "$v" ]]; then
        [[ " ${args[*]} " == *" REQUIRED "* ]] && problem "$line: $var was not found"
        continue
      fi
      if [[ "$kind" == find_path ]]; then
        file="${args[1]}"; [[ "$file" == NAMES ]] && file="${args[2]}"
        v="$v/$file"
      fi
      need "$call" "$v" ;;
  esac
done < <(cmake_calls)

for var in CMAKE_C_COMPILER CMAKE_CXX_COMPILER CMAKE_MAKE_PROGRAM CMAKE_COMMAND; do
  v="$(cache_value "$var")"
  [[ -n "$v" ]] && need "$var" "$v"
done
while IFS= read -r p; do need "named in a CMake file" "$p"; done < <(cmake_paths)

# The libraries outside the build that its link lines name (the generator
# of the presets is Ninja).
linked=()
if [[ -f "$build/build.ninja" ]]; then
  mapfile -t linked < <(sed -n 's/^[[:space:]]*LINK_LIBRARIES = //p' "$build/build.ninja" | tr ' ' '\n' |
    grep -E '^/' | grep -v "^$(cd "$build" && pwd)/" | sort -u)
else
  problem "no $build/build.ninja (configure with a preset first)"
fi

# The file of each run entry: a path (a glob's first match) or a program.
declare -A run_file=()
for pkg in "${!run_use[@]}"; do
  use="${run_use[$pkg]}"
  if [[ "$use" == */* ]]; then
    # shellcheck disable=SC2206 # the glob is meant
    files=($use)
    [[ -e "${files[0]}" ]] && run_file[$pkg]="${files[0]}"
  else
    run_file[$pkg]="$(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin command -v "$use" || true)"
  fi
done

find_owners "${needs[@]#*$'\t'}" "${linked[@]}" "${run_file[@]}"

# Each listed package: installed or not, and the packages it depends on.
declare -A installed_map=() depends_map=()
while IFS=$'\t' read -r pkg status deps; do
  [[ "$status" == "install ok installed" ]] && installed_map[$pkg]=1
  names=" "
  for word in ${deps//[,|]/ }; do
    [[ "$word" == [a-z0-9]* ]] && names+="${word%%:*} "
  done
  depends_map[$pkg]="$names"
done < <(dpkg-query -W -f='${Package}\t${Status}\t${Depends}, ${Pre-Depends}\n' "${!listed[@]}" 2>/dev/null || true)
depends_on() { [[ "${depends_map[$1]:-}" == *" $2 "* ]]; }
depends_on_listed() {
  local p
  for p in "${!build_listed[@]}"; do depends_on "$p" "$1" && return 0; done
  return 1
}

# --- the checks --------------------------------------------------------------
declare -A used=()
for n in "${needs[@]}"; do
  how="${n%%$'\t'*}"; file="${n#*$'\t'}"
  if [[ -z "$file" || ! -e "$file" ]]; then
    problem "$how: found '$file', which does not exist"
    continue
  fi
  pkg="${owner[$file]:-}"
  if [[ -z "$pkg" ]]; then
    problem "$how: found $file, which no Debian package owns"
    continue
  fi
  used[$pkg]=1
  [[ -n "${build_listed[$pkg]:-}" ]] ||
    problem "$how: found $file of package $pkg, which scripts/setup.sh does not list"
done

# A linked library may come from a package a listed one depends on (Qt's
# libraries with qtbase5-dev); one from neither is missing from the list.
for file in "${linked[@]}"; do
  pkg="${owner[$file]:-}"
  if [[ -z "$pkg" ]]; then
    problem "the build links $file, which no Debian package owns"
  elif [[ -n "${listed[$pkg]:-}" ]]; then
    used[$pkg]=1
  elif ! depends_on_listed "$pkg"; then
    problem "the build links $file of package $pkg, which scripts/setup.sh does not list"
  fi
done

for pkg in "${!build_listed[@]}"; do
  [[ -n "${used[$pkg]:-}" ]] || problem "scripts/setup.sh lists $pkg for the build, but nothing CMake finds or links comes from it"
done

for pkg in "${!run_use[@]}"; do
  use="${run_use[$pkg]}"
  file="${run_file[$pkg]:-}"
  if [[ -z "$file" ]]; then
    problem "scripts/setup.sh lists $pkg for $use, which is not on this machine"
    continue
  fi
  if [[ "$use" != */* ]] && ! grep -rqw --exclude-dir=build --exclude-dir=.git \
    --exclude-dir=node_modules --exclude=setup.sh -e "$use" "$source_dir"; then
    problem "scripts/setup.sh lists $pkg for the program $use, which nothing in the tree names"
  fi
  by="${owner[$file]:-}"
  if [[ "$by" == "$pkg" ]] || { [[ -n "${installed_map[$pkg]:-}" ]] && depends_on "$pkg" "$by"; }; then
    continue
  fi
  # A package setup skips because the machine has its own (npm with the
  # machine's Node.js): the file comes from another listed package.
  if [[ -z "${installed_map[$pkg]:-}" && -n "$by" && -n "${listed[$by]:-}" ]]; then
    continue
  fi
  problem "scripts/setup.sh lists $pkg for $use, but $file comes from ${by:-no package}"
done

if ((${#problems[@]})); then
  printf 'package_check: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "package_check: ${#needs[@]} found files, ${#build_listed[@]} build packages and ${#run_use[@]} run packages agree with scripts/setup.sh"
