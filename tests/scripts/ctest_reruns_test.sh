#!/usr/bin/env bash
# scripts/ctest-reruns on small projects of its own. A test that fails once
# and then passes is named at the end as passed only on a rerun; a test that
# always passes, one that always fails and one whose program cannot be
# started on the rerun are not. When a test's program is rebuilt between the
# first run and the rerun, no test is named as passed on a rerun and the run
# fails with the first run's failures.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# configure NAME ADD_TEST_LINES: a project with these tests, built in
# $work/NAME/build.
configure() {
  mkdir -p "$work/$1/src"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(reruns NONE)\nenable_testing()\n%s\n' "$2" \
    > "$work/$1/src/CMakeLists.txt"
  cmake -S "$work/$1/src" -B "$work/$1/build" > /dev/null
}
# Runs the script in the current folder: its output in $output, its exit
# status in $status, the list it ends with in $list.
run_script() {
  status=0
  output=$("$root/scripts/ctest-reruns" 2>&1) || status=$?
  echo "$output"
  list=$(echo "$output" | sed -n '/^Passed only on a rerun/,$p')
}
fail() { echo "FAIL: $*"; exit 1; }

# A program in the build folder that fails, and on its first run makes itself
# unstartable (chmod) or rebuilds itself into one that passes.
make_program() {
  cat > "$2" <<SCRIPT
#!/bin/sh
[ -e "$2.ran" ] && exit 0
touch "$2.ran"
$3
exit 1
SCRIPT
  chmod +x "$2"
}

mkdir -p "$work/mixed/build"
make_program mixed "$work/mixed/build/unstartable" "chmod -x \"\$0\""
configure mixed 'add_test(NAME steady COMMAND true)
add_test(NAME once_failing COMMAND sh -c "[ -e once ] || { touch once; echo first-run-output; exit 1; }")
add_test(NAME always_failing COMMAND false)
add_test(NAME unstartable COMMAND ${CMAKE_BINARY_DIR}/unstartable)'
cd "$work/mixed/build"
run_script
[ "$status" -ne 0 ] || fail "a test that always fails must fail the run"
echo "$list" | grep -q '^  once_failing$' || fail "once_failing is not named"
if echo "$list" | grep -Eq 'steady|always_failing|unstartable'; then
  fail "a test is named that did not pass only on a rerun"
fi
kept=$(echo "$output" | sed -n "s/^The first run's output of the tests that failed in it: //p")
[ -n "$kept" ] && grep -q '^first-run-output$' "$kept" || fail "the first run's output of once_failing is not kept"
grep -q 'Test: steady$' "$kept" && fail "the output of a test that passed is kept"

mkdir -p "$work/rebuilt/build"
make_program rebuilt "$work/rebuilt/build/rebuilt" \
  "cp \"\$0\" \"\$0.new\" && echo '# rebuilt' >> \"\$0.new\" && mv \"\$0.new\" \"\$0\""
configure rebuilt 'add_test(NAME rebuilt COMMAND ${CMAKE_BINARY_DIR}/rebuilt)'
cd "$work/rebuilt/build"
run_script
[ "$status" -ne 0 ] || fail "a run whose programs were rebuilt must fail"
[ -z "$list" ] || fail "a test is named as passed on a rerun of rebuilt programs"
echo "$output" | grep -q '^  rebuilt$' || fail "the first run's failure is not named"
echo "PASS"
