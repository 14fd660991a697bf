#!/usr/bin/env bash
# scripts/ctest-reruns on a small project of its own: a test that fails once
# and then passes is named at the end as passed only on a rerun; a test that
# always passes and one that always fails are not.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
cat > "$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(reruns NONE)
enable_testing()
add_test(NAME steady COMMAND true)
add_test(NAME once_failing COMMAND sh -c "[ -e once ] || { touch once; exit 1; }")
add_test(NAME always_failing COMMAND false)
CMAKE
cmake -S "$work/src" -B "$work/build" > /dev/null
cd "$work/build"
status=0
output=$("$root/scripts/ctest-reruns" 2>&1) || status=$?
echo "$output"
[ "$status" -ne 0 ] || { echo "FAIL: a test that always fails must fail the run"; exit 1; }
list=$(echo "$output" | sed -n '/^Passed only on a rerun/,$p')
echo "$list" | grep -q '^  once_failing$' || { echo "FAIL: once_failing is not named"; exit 1; }
if echo "$list" | grep -Eq 'steady|always_failing'; then
  echo "FAIL: a test is named that did not pass only on a rerun"
  exit 1
fi
echo "PASS"
