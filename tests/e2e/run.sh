#!/usr/bin/env bash
# End-to-end test of the desktop client's self-update: the product executable, embedding the real
# page, runs under Xvfb against a loopback HTTPS peer and must find, verify and start the signed
# installer of a newer release, then end with status 0; an installer signed with another key must
# not start, and the program must stay up with the failure on screen.
#
# Usage: tests/e2e/run.sh
# Environment: KORVANE_E2E_BUILD_DIR (default <repo>/build-e2e), KORVANE_E2E_PORT (default 18443;
# the port is built into the program), KORVANE_E2E_ARTIFACTS=1 keeps the screenshot and the
# peer's request logs under tests/e2e/artifacts/.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${KORVANE_E2E_BUILD_DIR:-$root/build-e2e}"
port="${KORVANE_E2E_PORT:-18443}"
origin="https://127.0.0.1:$port"
wait_seconds=90
# The system's interpreter starts faster than a version manager's shim, which counts here.
python="$(command -v /usr/bin/python3 || command -v python3)"
release_version="1.2.0"

passed=0
failed=0
work=""
peer_pid=""
app_session=""

say() { printf 'e2e: %s\n' "$*"; }
pass() { passed=$((passed + 1)); printf 'PASS  %s\n' "$1"; }
fail() { failed=$((failed + 1)); printf 'FAIL  %s\n' "$1"; }
# check <description> <command...>: one assertion.
check() {
  local description="$1"
  shift
  if "$@"; then pass "$description"; else fail "$description"; fi
}

# Ends the program if it still runs, then reaps what is left of its session: the program, its X
# server, the engine's helpers and a started installer all share the session that setsid made,
# and the helpers outlive the program by a second or two.
stop_app() {
  [ -n "$app_session" ] || return 0
  kill -0 "$app_session" 2>/dev/null && kill -TERM -- "-$app_session" 2>/dev/null
  for _ in $(seq 1 50); do
    pgrep -s "$app_session" >/dev/null || break
    sleep 0.1
  done
  pkill -KILL -s "$app_session" 2>/dev/null
  wait "$app_session" 2>/dev/null
  app_session=""
}

stop_peer() {
  [ -n "$peer_pid" ] || return 0
  kill "$peer_pid" 2>/dev/null
  wait "$peer_pid" 2>/dev/null
  peer_pid=""
}

cleanup() {
  stop_app
  stop_peer
  [ -n "$work" ] && rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

finish() {
  printf '%d passed, %d failed\n' "$passed" "$failed"
  [ "$failed" -eq 0 ]
  exit $?
}

# Stops the whole test when a step it cannot do without fails.
abort() {
  fail "$1"
  finish
}

port_is_free() {
  "$python" - "$port" <<'EOF'
import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)
EOF
}

# ---- build -------------------------------------------------------------------------------------
port_is_free || abort "port $port on 127.0.0.1 is free (set KORVANE_E2E_PORT to another one)"
say "building korvane with test settings in $build"
if ! "$here/build_test_program.sh" "$root" "$build" "$port" >"${TMPDIR:-/tmp}/korvane-e2e-build.$$.log" 2>&1; then
  tail -40 "${TMPDIR:-/tmp}/korvane-e2e-build.$$.log"
  rm -f "${TMPDIR:-/tmp}/korvane-e2e-build.$$.log"
  abort "the test build of korvane"
fi
rm -f "${TMPDIR:-/tmp}/korvane-e2e-build.$$.log"
program="$build/src/main/korvane"
[ -x "$program" ] || abort "the test build made $program"
keys="$build/e2e-keys"

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-e2e.XXXXXX")"

# ---- certificates and signatures ---------------------------------------------------------------
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server.key" \
  -out "$work/server.csr" 2>/dev/null || abort "server key and request made by openssl"
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" \
  -CAcreateserial -CAserial "$work/ca.srl" -days 2 -extfile "$work/server.ext" \
  -out "$work/server.pem" 2>/dev/null || abort "server certificate signed by the test CA"
# A second key pair, unknown to the program, for the refused installer.
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null ||
  abort "a second minisign key pair"

installer_name="korvane-$release_version-installer.sh"

# prepare_release <dir> <secret key>: the peer's files for one release signed with that key.
prepare_release() {
  local dir="$1" secret="$2"
  mkdir -p "$dir/root"
  cat >"$dir/root/$installer_name" <<'EOF'
#!/bin/sh
# Stands in for the real installer: tells the test that it ran, where from, with what and where.
# The marker's path comes through the environment it inherits from the program.
{
  echo "program=$0"
  echo "arguments=$#"
  echo "directory=$(pwd)"
} >"$KORVANE_E2E_MARKER.part" && mv "$KORVANE_E2E_MARKER.part" "$KORVANE_E2E_MARKER"
EOF
  # Prehashed signature (minisign's default), the only kind the host accepts.
  minisign -S -s "$secret" -m "$dir/root/$installer_name" -x "$dir/installer.minisig" \
    -t "korvane $release_version" >/dev/null || return 1
  local signature
  signature="$(base64 -w0 <"$dir/installer.minisig")"
  "$python" - "$dir/root/update.json" "$release_version" "$origin/downloads/$installer_name" \
    "$signature" <<'EOF'
import json, sys
path, version, url, signature = sys.argv[1:]
manifest = {
    "version": version,
    "notes": "End-to-end test release.\nSecond line of the notes.",
    "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {"linux-x86_64": {"url": url, "signature": signature}},
}
with open(path, "w") as f:
    json.dump(manifest, f, indent=2)
EOF
}

# start_peer <dir>
start_peer() {
  local dir="$1"
  : >"$dir/requests.log"
  "$python" "$here/update_peer.py" --port "$port" --root "$dir/root" --cert "$work/server.pem" \
    --key "$work/server.key" --log "$dir/requests.log" --lifetime 300 \
    >"$dir/peer.out" 2>"$dir/peer.err" &
  peer_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^ready$' "$dir/peer.out" 2>/dev/null && return 0
    kill -0 "$peer_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$dir/peer.err" >&2
  return 1
}

# start_app <dir>: the program under its own X server, with HOME, XDG folders and TMPDIR of its
# own; the launcher notes the display so the test can look at the screen.
start_app() {
  local dir="$1"
  local home="$dir/home"
  mkdir -p "$home" "$dir/config" "$dir/data" "$dir/cache" "$dir/state" "$dir/runtime" "$dir/tmp"
  chmod 700 "$dir/runtime"
  (
    cd "$home" || exit 1
    exec setsid env -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u NO_PROXY \
      -u http_proxy -u https_proxy -u all_proxy -u no_proxy -u REQUEST_METHOD \
      HOME="$home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
      XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime" \
      TMPDIR="$dir/tmp" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" \
      KORVANE_E2E_MARKER="$dir/installer-ran" \
      xvfb-run -a -s "-screen 0 1920x1080x24" \
      sh -c 'printf "%s\n%s\n" "$DISPLAY" "$XAUTHORITY" >"$1.part" && mv "$1.part" "$1" &&
             exec "$2"' launcher "$dir/display" "$program" \
      >"$dir/app.out" 2>"$dir/app.err"
  ) &
  app_session=$!
}

# wait_for <seconds> <command...>: true once the command is, false when time runs out.
# Bounded by the clock, not by a count of tries: under load each try takes longer.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

app_running() { [ -n "$app_session" ] && kill -0 "$app_session" 2>/dev/null; }
app_ended() { ! app_running; }

log() { "$python" "$here/request_log.py" "$1/requests.log" "${@:2}"; }

count_installer_requests() { log "$1" requests | grep -c "^GET /downloads/$installer_name "; }
installer_requested() { [ "$(count_installer_requests "$1")" -ge "$2" ]; }
downloaded_by_host() {
  [ "$(count_installer_requests "$1")" -eq "$2" ] && log "$1" installer-by korvane
}

file_mode() { stat -c '%a' "$1" 2>/dev/null; }

show_logs() {
  local dir="$1"
  say "requests seen by the peer:"
  log "$dir" requests | sed 's/^/    /'
  say "program's stderr (last lines):"
  tail -15 "$dir/app.err" | sed 's/^/    /'
}

screenshot() {
  local dir="$1" out="$2"
  [ -s "$dir/display" ] || return 1
  local display xauthority
  display="$(sed -n 1p "$dir/display")"
  xauthority="$(sed -n 2p "$dir/display")"
  XAUTHORITY="$xauthority" import -display "$display" -window root "$out" 2>/dev/null
}

# Presses the button of the update dialog from the keyboard: the dialog keeps the focus inside
# itself and the button is its one focusable element, so Tab lands on it whatever had the focus.
# The X server has no window manager, so the test gives the window the focus itself.
press_dialog_button() {
  local dir="$1"
  local display xauthority window
  display="$(sed -n 1p "$dir/display")"
  xauthority="$(sed -n 2p "$dir/display")"
  window="$(DISPLAY="$display" XAUTHORITY="$xauthority" xdotool search --onlyvisible --name . 2>/dev/null | head -1)"
  [ -n "$window" ] || return 1
  DISPLAY="$display" XAUTHORITY="$xauthority" xdotool windowfocus --sync "$window" \
    sleep 0.3 key Tab sleep 0.3 key Return
}

# ---- scenario 1: a signed release is installed and the program ends ----------------------------
say "scenario: a release signed with the updater key"
one="$work/signed"
prepare_release "$one" "$keys/updater.key" || abort "release signed with the updater key"
start_peer "$one" || abort "the loopback peer listens on 127.0.0.1:$port"
start_app "$one"

if wait_for "$wait_seconds" app_ended; then
  wait "$app_session"
  status=$?
  check "the program ends with status 0 after starting the installer (status $status)" \
    test "$status" -eq 0
else
  fail "the program ends by itself within $wait_seconds s"
  stop_app
fi
check "the updater service's check fails on the test CA before the manifest is read" \
  log "$one" refused-before-manifest korvane
check "the host reads the manifest with the cache-buster and no-cache headers" \
  log "$one" fresh-manifest korvane
check "the installer is downloaded once, by the host" downloaded_by_host "$one" 1
check "the installer ran (its marker file appeared)" wait_for 5 test -s "$one/installer-ran"
check "the installer ran from its file in TMPDIR" \
  grep -qx "program=$one/tmp/$installer_name" "$one/installer-ran"
check "the installer was started with no arguments" grep -qx "arguments=0" "$one/installer-ran"
check "the installer inherited the program's working directory" \
  grep -qx "directory=$one/home" "$one/installer-ran"
check "the installer file in TMPDIR has mode 0755 (mode $(file_mode "$one/tmp/$installer_name"))" \
  test "$(file_mode "$one/tmp/$installer_name")" = 755
check "the installer file is the signed bytes" \
  cmp -s "$one/tmp/$installer_name" "$one/root/$installer_name"
check "the server's version endpoint is not asked once an update is found" \
  sh -c "! grep -q '\"/api/version\"' '$one/requests.log'"
[ "$failed" -eq 0 ] || show_logs "$one"
stop_app
stop_peer

# ---- scenario 2: a release signed with another key is refused -----------------------------------
say "scenario: a release signed with a key the program does not know"
two="$work/foreign"
failed_before=$failed
prepare_release "$two" "$work/other.key" || abort "release signed with another key"
start_peer "$two" || abort "the loopback peer listens on 127.0.0.1:$port"
start_app "$two"

check "the installer is downloaded" wait_for "$wait_seconds" installer_requested "$two" 1
check "the host reads the manifest with the cache-buster and no-cache headers" \
  log "$two" fresh-manifest korvane
# Time for the verification, a wrongly started installer and a wrong exit to show.
sleep 4
check "the program keeps running after the refused installer" app_running
check "the installer did not run" test ! -e "$two/installer-ran"
check "no installer file was written to TMPDIR" test ! -e "$two/tmp/$installer_name"
check "the installer is downloaded once, by the host, without a press of the button" \
  downloaded_by_host "$two" 1

shot="$two/refused.png"
check "a screenshot of the screen with the failure" screenshot "$two" "$shot"
# The failure shows the dialog whose one button is "Retry": pressing it downloads and verifies
# the installer again, and it is refused again.
if app_running && press_dialog_button "$two"; then
  check "the dialog's Retry downloads the installer again" \
    wait_for 20 installer_requested "$two" 2
  sleep 2
  check "the retried installer is refused too" test ! -e "$two/installer-ran"
  check "the program is still running after the retry" app_running
else
  fail "the dialog's button can be pressed"
fi
[ "$failed" -eq "$failed_before" ] || show_logs "$two"
stop_app
stop_peer

if [ "${KORVANE_E2E_ARTIFACTS:-0}" = 1 ]; then
  mkdir -p "$here/artifacts"
  [ -s "$shot" ] && cp "$shot" "$here/artifacts/refused-installer.png"
  cp "$one/requests.log" "$here/artifacts/signed-requests.log"
  cp "$two/requests.log" "$here/artifacts/foreign-key-requests.log"
fi

finish
