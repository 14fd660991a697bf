#!/usr/bin/env bash
# TRIMVO_JOBS=N holds every step of scripts/test: the test run passes it to
# ctest, and the check that each batched source compiles alone runs no more
# compilers at once than N.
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

# A batched build of four files whose "compiler" notes how many of its runs
# overlap.
build="$work/batched/build"
src="$work/batched/src"
mkdir -p "$build/Unity" "$src/lib" "$work/running"
echo "CMAKE_HOME_DIRECTORY:INTERNAL=$src" > "$build/CMakeCache.txt"
for n in 1 2 3 4; do
  echo "int f$n();" > "$src/lib/f$n.cpp"
  echo "#include \"$src/lib/f$n.cpp\"" >> "$build/Unity/unity_0_cxx.cxx"
done
cat > "$work/compiler" <<SCRIPT
#!/bin/sh
touch "$work/running/\$\$"
ls "$work/running" | wc -l >> "$work/overlaps"
sleep 0.2
rm "$work/running/\$\$"
SCRIPT
chmod +x "$work/compiler"
printf '[{"directory": "%s", "file": "%s", "arguments": ["%s", "-c", "%s", "-o", "x.o"]}]\n' \
  "$build" "$build/Unity/unity_0_cxx.cxx" "$work/compiler" "$build/Unity/unity_0_cxx.cxx" \
  > "$build/compile_commands.json"
# The first of the batch is compiled alone by the build already.
TRIMVO_JOBS=1 python3 "$root/cmake/CompileEachAlone.py" "$build" lib | grep -q '^3 files parsed alone with 1 jobs' ||
  fail "the check does not report three files with one job"
[ "$(sort -n "$work/overlaps" | tail -1)" = 1 ] || fail "compilers at once: $(sort -n "$work/overlaps" | tail -1)"
echo "TRIMVO_JOBS holds the test run and the check"
