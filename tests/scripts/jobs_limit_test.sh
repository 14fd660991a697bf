#!/usr/bin/env bash
# TRIMVO_JOBS=N holds every step of scripts/test: the build passes it to
# ninja, which runs the check that each batched source compiles alone too,
# and the test run passes it to ctest.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# ctest as scripts/ctest-reruns calls it, its arguments noted.
mkdir -p "$work/bin" "$work/reruns/src"
real_ctest=$(command -v ctest)
printf '#!/bin/sh\necho "$*" >> "%s/ctest-arguments"\nexec "%s" "$@"\n' "$work" "$real_ctest" > "$work/bin/ctest"
chmod +x "$work/bin/ctest"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(jobs NONE)\nenable_testing()\nadd_test(NAME steady COMMAND true)\n' \
  > "$work/reruns/src/CMakeLists.txt"
cmake -S "$work/reruns/src" -B "$work/reruns/build" > /dev/null
(cd "$work/reruns/build" && TRIMVO_JOBS=1 PATH="$work/bin:$PATH" "$root/scripts/ctest-reruns" > /dev/null)
grep -q -- '-j 1\b' "$work/ctest-arguments" || fail "ctest ran with: $(cat "$work/ctest-arguments")"

# The build as scripts/build calls it: its steps, the check that each batched
# file compiles alone among them, run as many at once as ninja's jobs.
mkdir -p "$work/build"
touch "$work/build/build.ninja"
printf '#!/bin/sh\necho "$*" >> "%s/cmake-arguments"\n' "$work" > "$work/bin/cmake"
chmod +x "$work/bin/cmake"
TRIMVO_JOBS=1 PATH="$work/bin:$PATH" "$root/scripts/build" "$work/build" > /dev/null
grep -q -- '--build .* -j 1$' "$work/cmake-arguments" || fail "the build ran with: $(cat "$work/cmake-arguments")"
echo "TRIMVO_JOBS holds the build and the test run"
