#!/bin/bash
# Runs one program under its own X server with HOME and the XDG folders in a fresh temporary
# folder, then waits for (or ends) the helper processes it left in its session.
set -u
program="$1"
shift
screen="${KORVANE_TEST_SCREEN:-1920x1080x24}"
work="$(mktemp -d)"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

setsid "$(dirname "$0")/with-display" "-screen 0 $screen -nolisten tcp" "$program" "$@" &
session=$!
wait "$session"
status=$?
# The engine's helper processes outlive the program by a second or two.
for _ in $(seq 1 50); do
  pgrep -s "$session" >/dev/null || break
  sleep 0.1
done
pkill -KILL -s "$session" 2>/dev/null || true
exit "$status"
