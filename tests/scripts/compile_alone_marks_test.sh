#!/usr/bin/env bash
# cmake/CompileEachAlone.cmake names every batched file that builds only after
# the earlier files of its batch: one using a class only they include, one
# using their `using namespace` or helper, one including a header that does
# not include what it uses. With the compiler cache the faults are named all
# the same; a file that parsed is marked in the cache's folder and not parsed
# again in another tree while its expanded text is the same; a cache that
# cannot be written to costs the marks only.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export CMAKE_BUILD_PARALLEL_LEVEL=1
# The test's own cache, whatever the caller's settings.
unset CCACHE_DISABLE CCACHE_READONLY CCACHE_NODISABLE CCACHE_DIR
export CCACHE_CONFIGPATH="$work/ccache.conf"
: > "$CCACHE_CONFIGPATH"

# tree DIR: a library in a folder of its own, all its files in one batch,
# that takes its build folder's name as a definition.
tree() {
  mkdir -p "$1/lib"
  cat > "$1/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(marks CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
find_program(CCACHE_PROGRAM ccache)
add_subdirectory(lib)
include("$root/cmake/CompileEachAlone.cmake")
trimvo_check_each_alone()
CMAKE
  cat > "$1/lib/CMakeLists.txt" <<'CMAKE'
add_library(lib STATIC first.cpp a.cpp b.cpp c.cpp d.cpp ok.cpp)
target_compile_definitions(lib PRIVATE BUILD_FOLDER="${PROJECT_BINARY_DIR}")
CMAKE
  printf '#include <map>\n#include <string>\n#include <vector>\nusing namespace std;\n' > "$1/lib/first.cpp"
  printf 'static int helper() { return 1; }\nint first() { return helper(); }\n' >> "$1/lib/first.cpp"
  printf 'std::map<int, int> table() { return {}; }\n' > "$1/lib/a.cpp"
  printf '#include <string>\nstring name() { return BUILD_FOLDER; }\n' > "$1/lib/b.cpp"
  printf '#pragma once\nstd::vector<int> ids();\n' > "$1/lib/h.h"
  printf '#include "h.h"\n#include <vector>\nint count() { return int(ids().size()); }\n' > "$1/lib/c.cpp"
  printf 'int twice() { return 2 * helper(); }\n' > "$1/lib/d.cpp"
  printf '#include <string>\nstd::string fine() { return "ok"; }\n' > "$1/lib/ok.cpp"
}
# named BUILD: the files the check of BUILD names, its output in $work/out.
named() {
  if cmake --build "$1" -- -k 0 > "$work/out" 2>&1; then echo passed; return; fi
  sed -n 's|.*does not compile on its own: .*/lib/\([a-z]*\.cpp\)$|\1|p' "$work/out" | sort | tr '\n' ' '
}
marks() { find "$CCACHE_DIR/compile-alone" -type f 2> /dev/null | wc -l; }

one="$work/one"
tree "$one/src"
cmake -S "$one/src" -B "$one/build" -G Ninja > /dev/null
cmake --build "$one/build" --target lib > /dev/null || fail "the batch itself does not build"
found=$(CCACHE_DISABLE=1 named "$one/build")
[ "$found" = "a.cpp b.cpp c.cpp d.cpp " ] || fail "without the cache the check named: $found $(cat "$work/out")"
command -v ccache > /dev/null || { echo "no compiler cache: its marks are not tried"; exit 0; }
export CCACHE_DIR="$work/cache"
find "$one/build/CompileEachAlone" -name '*.stamp' -delete
found=$(named "$one/build")
[ "$found" = "a.cpp b.cpp c.cpp d.cpp " ] || fail "with the cache the check named: $found $(cat "$work/out")"
[ "$(marks)" -gt 0 ] || fail "the files that parsed were not marked"

# Whole files: each parsed once, then found by another tree whose source and
# build folders have other names.
printf '#include <map>\nstd::map<int, int> table() { return {}; }\n' > "$one/src/lib/a.cpp"
printf '#include <string>\nstd::string name() { return BUILD_FOLDER; }\n' > "$one/src/lib/b.cpp"
printf '#pragma once\n#include <vector>\nstd::vector<int> ids();\n' > "$one/src/lib/h.h"
printf 'static int doubled(int v) { return 2 * v; }\nint twice() { return doubled(1); }\n' > "$one/src/lib/d.cpp"
found=$(named "$one/build")
[ "$found" = passed ] || fail "whole files named: $found $(cat "$work/out")"
before=$(marks)
two="$work/two"
mkdir -p "$two"
cp -r "$one/src" "$two/tree"
cmake -S "$two/tree" -B "$two/out" -G Ninja > /dev/null
found=$(named "$two/out")
[ "$found" = passed ] || fail "the other tree: $found $(cat "$work/out")"
[ "$(marks)" = "$before" ] || fail "the other tree parsed again: $(marks) marks, $before before"

# A mark stands for one expanded text: the header that loses its include is
# found through the file that parsed with it.
printf '#pragma once\nstd::vector<int> ids();\n' > "$two/tree/lib/h.h"
found=$(named "$two/out")
[ "$found" = "c.cpp " ] || fail "after h.h lost <vector> the check named: $found $(cat "$work/out")"
printf '#pragma once\n#include <vector>\nstd::vector<int> ids();\n' > "$two/tree/lib/h.h"

# A read-only cache is read and not written; one whose folder cannot be
# written to fails nothing.
printf '#include <string>\nstd::string fine() { return "fine"; }\n' > "$two/tree/lib/ok.cpp"
found=$(CCACHE_READONLY=1 named "$two/out")
[ "$found" = passed ] || fail "read-only cache: $found $(cat "$work/out")"
[ "$(marks)" = "$before" ] || fail "a read-only cache was written to"
export CCACHE_DIR="$work/cache-blocked"
mkdir -p "$CCACHE_DIR"
: > "$CCACHE_DIR/compile-alone"
printf '#include <string>\nstd::string fine() { return "well"; }\n' > "$two/tree/lib/ok.cpp"
found=$(named "$two/out")
[ "$found" = passed ] || fail "a cache folder that cannot be written to: $found $(cat "$work/out")"
echo "the faults are named with and without the cache, and a file parsed once is found by another tree"
