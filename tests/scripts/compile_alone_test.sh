#!/usr/bin/env bash
# cmake/CompileEachAlone.cmake on a small batched library: a file that uses
# what only an earlier file of its batch includes fails the build, and only
# what changed is parsed again, the first file of a batch too once its batch
# changes.
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# One job, as ctest counts this test.
export CMAKE_BUILD_PARALLEL_LEVEL=1
src="$work/src"
build="$work/build"
mkdir -p "$src"

# sources FILE...: the library's files, in batch order.
sources() { echo "$*" > "$src/sources.txt"; }
# The library is made in a folder of its own and takes an include folder and
# a definition from imported targets seen only there; one of its files
# includes its own moc file.
mkdir -p "$src/lib" "$src/dep"
cat > "$src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(alone CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
add_subdirectory(lib)
include("$root/cmake/CompileEachAlone.cmake")
trimvo_check_each_alone()
CMAKE
cat > "$src/lib/CMakeLists.txt" <<'CMAKE'
file(STRINGS ../sources.txt sources)
separate_arguments(sources)
list(TRANSFORM sources PREPEND ../)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ../sources.txt)
add_library(dep INTERFACE IMPORTED)
set_target_properties(dep PROPERTIES INTERFACE_COMPILE_DEFINITIONS DEP_VALUE=2)
add_library(dep_headers INTERFACE IMPORTED)
set_target_properties(dep_headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/dep")
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(lib STATIC ${sources})
set_target_properties(lib PROPERTIES AUTOMOC ON)
target_link_libraries(lib PRIVATE dep Qt6::Core)
target_include_directories(lib PRIVATE $<TARGET_PROPERTY:dep_headers,INTERFACE_INCLUDE_DIRECTORIES>)
CMAKE
printf '#pragma once\nconstexpr int dep = DEP_VALUE;\n' > "$src/dep/dep.h"
printf '#pragma once\n#include <string>\n' > "$src/h.h"
printf '#include "h.h"\nstd::string fa() { return "a"; }\n' > "$src/a.cpp"
printf '#include <string>\nstd::string fz() { return "z"; }\n' > "$src/z.cpp"
printf 'std::string fb() { return "b"; }\n' > "$src/b.cpp"
printf '#include "h.h"\n#include "dep.h"\nint fc() { return dep; }\n' > "$src/c.cpp"
printf '#include <QObject>\nclass M : public QObject { Q_OBJECT };\n#include "m.moc"\n' > "$src/m.cpp"
sources a.cpp z.cpp b.cpp c.cpp m.cpp
cmake -S "$src" -B "$build" -G Ninja > /dev/null

# The check of m.cpp waits for its moc file.
ninja -C "$build" -j 1 CompileEachAlone/lib/m.cpp.stamp > "$work/out" 2>&1 || fail "m.cpp checked before its moc file: $(cat "$work/out")"

# b.cpp has std::string only from the files before it: the batch builds,
# the check does not.
cmake --build "$build" --target lib > /dev/null || fail "the batch itself does not build"
if cmake --build "$build" -- -k 0 > "$work/out" 2>&1; then fail "b.cpp lacks <string> and the build passed"; fi
grep -q "does not compile on its own: $src/b.cpp" "$work/out" || fail "b.cpp not named: $(cat "$work/out")"
if grep -q "does not compile on its own: $src/[azcm]" "$work/out"; then fail "another file named: $(cat "$work/out")"; fi

# pending: the files whose check the next build would run.
pending() { ninja -C "$build" -n | sed -n 's/.*Checking that \([a-z]*\.cpp\) compiles alone$/\1/p' | sort | tr '\n' ' '; }
printf '#include <string>\nstd::string fb() { return "b"; }\n' > "$src/b.cpp"
[ "$(pending)" = "b.cpp " ] || fail "after b.cpp changed the build parses: $(pending)"
cmake --build "$build" > "$work/out" 2>&1 || fail "b.cpp is whole and the build failed: $(cat "$work/out")"
[ -z "$(pending)" ] || fail "nothing changed and the build parses: $(pending)"

# checked_by_build: the files whose check a build runs.
checked_by_build() {
  cmake --build "$build" | sed -n 's/.*Checking that \([a-z]*\.cpp\) compiles alone$/\1/p' | sort | tr '\n' ' '
}
# New flags parse the target's files again; a configuration that changed
# nothing parses none.
cmake -S "$src" -B "$build" -DCMAKE_CXX_FLAGS=-DEXTRA=1 > /dev/null
checked=$(checked_by_build)
[ "$checked" = "a.cpp b.cpp c.cpp m.cpp z.cpp " ] || fail "after new flags the build checked: $checked"
touch "$src/CMakeLists.txt"
checked=$(checked_by_build)
[ -z "$checked" ] || fail "the same flags and the build checked: $checked"

# A header parses again what includes it. a.cpp is first of its batch, which
# the batch's own compilation checks.
printf '#pragma once\n#include <string>\nint fh();\n' > "$src/h.h"
[ "$(pending)" = "c.cpp " ] || fail "after h.h changed the build parses: $(pending)"
cmake --build "$build" > /dev/null

# h.h no longer brings <string>, and z.cpp comes first: the batch still
# builds, and a.cpp, first no more, is parsed and fails.
printf '#pragma once\nint fh();\n' > "$src/h.h"
sources z.cpp a.cpp b.cpp c.cpp m.cpp
if cmake --build "$build" > "$work/out" 2>&1; then fail "a.cpp lost <string> and the build passed"; fi
grep -q "does not compile on its own: $src/a.cpp" "$work/out" || fail "a.cpp not named: $(cat "$work/out")"
cmake --build "$build" --target lib > /dev/null || fail "the batch itself does not build"
echo "each batched file is parsed alone, and again only when it or its batch changed"
