#!/usr/bin/env bash
# Window tests on an X server with a 1024 x 768 screen: once under a window
# manager (openbox), which frames and stacks the windows, and once without
# one. Usage: window_manager_test.sh TESTS [GTEST_FILTER]
set -euo pipefail
tests=$(realpath "$1")
filter=${2:-CardFrameFitTest.*}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# The test on the display, its exit status kept for this script.
cat >"$dir/run" <<SCRIPT
#!/bin/sh
TRIMVO_TEST_ON_DISPLAY=1 QT_QPA_PLATFORM=xcb "\$@" '$tests' --gtest_filter='$filter'
echo \$? >'$dir/status'
SCRIPT
chmod +x "$dir/run"
on_display() {
  rm -f "$dir/status"
  xvfb-run -a -s "-screen 0 1024x768x24" "$@"
  [ "$(cat "$dir/status" 2>/dev/null)" = 0 ]
}
echo "== under a window manager"
# openbox runs the test once it manages the screen, and ends with it.
on_display openbox --sm-disable --startup "sh -c '$dir/run env TRIMVO_EXPECT_WINDOW_MANAGER=1; openbox --exit'"
echo "== without a window manager"
on_display "$dir/run"
