# shellcheck shell=bash
# Sourced by the build and test scripts. hold_tree_lock DIR holds DIR's lock
# for the rest of the calling script and what it execs, so that a build into
# a folder waits for a test run in it to end, and the reverse: a test run
# that had its programs relinked under it would mix two builds in one
# result. A script called by one that holds the lock goes straight on.
# Commands the scripts start get the lock's descriptor closed (9>&-), so that
# nothing left running keeps the folder locked.
hold_tree_lock() {
  local lock
  lock="$(cd "$1" && pwd -P)/.trimvo-lock"
  [ "${TRIMVO_TREE_LOCK:-}" = "$lock" ] && return 0
  exec 9>>"$lock"
  if ! flock -n 9; then
    echo "Waiting for the build or test run in $1 to end..." >&2
    flock 9
  fi
  export TRIMVO_TREE_LOCK="$lock"
}
