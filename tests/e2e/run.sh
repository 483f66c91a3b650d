#!/usr/bin/env bash
# End-to-end test of the desktop client's self-update with real Debian packages: the product
# executable, built with test settings and packed by CPack as the project's version (project() in
# CMakeLists.txt) and as the next minor version, is installed with dpkg and runs under an X server
# of its own against a loopback HTTPS peer.
#   - A new package signed with the updater key: the installed program finds it through the
#     updater service, downloads, verifies and installs it, and restarts; the relaunched program
#     is the new version (dpkg says so, and its page reports it to the peer) and finds nothing
#     newer.
#   - A new package signed with another key: nothing is installed and the dialog offers Retry.
#   - A package tool that cannot be started: nothing is installed, the console names the reason
#     and the dialog offers Retry.
#   - A new package, signed with the updater key, that depends on a package that exists nowhere:
#     the package manager refuses it before unpacking anything, the dialog offers Retry, and the
#     installed version stays installed, unchanged, and starts again.
# The package is removed at the end, on every way out of the test; a run killed before it could
# remove it leaves a note, and the next run removes that package first. The test installs into the
# system and so must run as root; two runs at once take turns for the system's package (and, in
# one build root, for the build), so both pass.
#
# Usage: tests/e2e/run.sh
# Environment: KORVANE_E2E_BUILD_DIR (default <repo>/build-e2e), KORVANE_E2E_JOBS (build jobs,
# default all cores), KORVANE_E2E_ARTIFACTS=1 keeps screenshots and the peer's request log under
# tests/e2e/artifacts/.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build_root="${KORVANE_E2E_BUILD_DIR:-$root/build-e2e}"
display_helper="$root/tests/support/with-display"
# A safety net only: every wait below ends as soon as what it waits for is there.
deadline_seconds=180
# The system's interpreter starts faster than a version manager's shim, which counts here.
python="$(command -v /usr/bin/python3 || command -v python3)"
# The installed version is the project's one version; the update is the next minor release.
old_version="$(sed -n 's/^project(korvane VERSION \([0-9]*\.[0-9]*\.[0-9]*\)[ )].*/\1/p' "$root/CMakeLists.txt")"
IFS=. read -r old_major old_minor _ <<<"$old_version"
new_version="$old_major.$((old_minor + 1)).0"
program_path=/usr/bin/korvane
system_lock=/run/lock/korvane-e2e.lock
# Written before the test installs the package and removed once it has removed it again: a run
# that was killed (SIGKILL, a machine stopped) leaves it behind with the package, so the next run
# knows the package is a test's and not someone's own installation.
installed_marker=/var/lib/korvane-e2e/installed-by-test

passed=0
failed=0
work=""
peer_pid=""
app_session=""
installed_by_us=0
started=$SECONDS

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
# server and the engine's helpers share the session that setsid made, and the helpers outlive the
# program by a moment.
stop_app() {
  [ -n "$app_session" ] || return 0
  kill -0 "$app_session" 2>/dev/null && kill -TERM -- "-$app_session" 2>/dev/null
  wait_for 5 session_empty "$app_session"
  pkill -KILL -s "$app_session" 2>/dev/null
  wait "$app_session" 2>/dev/null
  app_session=""
}
session_empty() { ! pgrep -s "$1" >/dev/null; }

stop_peer() {
  [ -n "$peer_pid" ] || return 0
  kill "$peer_pid" 2>/dev/null
  wait "$peer_pid" 2>/dev/null
  peer_pid=""
}

package_version() { dpkg-query -W -f='${Status} ${Version}' korvane 2>/dev/null; }
installed_version() {
  local state
  state="$(package_version)"
  case "$state" in "install ok installed "*) echo "${state##* }" ;; esac
}
not_installed() { [ -z "$(installed_version)" ] && [ ! -e "$program_path" ]; }

remove_package() {
  [ "$installed_by_us" = 1 ] || return 0
  if dpkg --purge korvane >"$work/purge.log" 2>&1; then
    rm -f "$installed_marker"
  else
    cat "$work/purge.log" >&2
  fi
  installed_by_us=0
}

cleanup() {
  stop_app
  stop_peer
  remove_package
  [ -n "$work" ] && rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

finish() {
  say "took $((SECONDS - started)) s"
  printf '%d passed, %d failed\n' "$passed" "$failed"
  [ "$failed" -eq 0 ]
  exit $?
}

# Stops the whole test when a step it cannot do without fails.
abort() {
  fail "$1"
  finish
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

[ "$(id -u)" -eq 0 ] || abort "the test runs as root (it installs a Debian package)"
[ -n "$old_version" ] || abort "the project's version is read from project() in CMakeLists.txt"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-e2e.XXXXXX")"
chmod 755 "$work"

# ---- the peer, on a port of its own ------------------------------------------------------------
# The port is built into the program, so a build root keeps the one it was built with while it is
# free; a port some other program holds now gets replaced by one the system picks.
mkdir -p "$build_root"
exec 8>"$build_root/.lock"
flock 8
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server.key" \
  -out "$work/server.csr" 2>/dev/null || abort "server key and request made by openssl"

peer_root="$work/peer"
requests_log="$work/requests.log"
mkdir -p "$peer_root"
: >"$requests_log"

# start_peer <port>: true once it listens; its port is then in $port.
start_peer() {
  : >"$work/peer.out"
  "$python" "$here/update_peer.py" --port "$1" --root "$peer_root" --cert "$work/server.pem" \
    --key "$work/server.key" --log "$requests_log" --lifetime 3600 \
    >"$work/peer.out" 2>"$work/peer.err" &
  peer_pid=$!
  wait_for 20 peer_said_ready
  port="$(sed -n 's/^ready \([0-9]*\)$/\1/p' "$work/peer.out")"
  [ -n "$port" ] && return 0
  wait "$peer_pid" 2>/dev/null
  peer_pid=""
  return 1
}
peer_said_ready() { grep -q '^ready ' "$work/peer.out" 2>/dev/null || ! kill -0 "$peer_pid" 2>/dev/null; }

# The test CA and the updater's test key pair, kept in the build root (the builds read them) and
# made anew only when missing, so a second run rebuilds nothing.
make_keys() {
  mkdir -p "$keys"
  if [ ! -s "$keys/ca.pem" ] || [ ! -s "$keys/ca.key" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Korvane e2e test CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
      -keyout "$keys/ca.key.new" -out "$keys/ca.pem.new" 2>/dev/null || return 1
    mv "$keys/ca.key.new" "$keys/ca.key"
    mv "$keys/ca.pem.new" "$keys/ca.pem"
  fi
  # The installed program reads the CA file at run time.
  chmod 644 "$keys/ca.pem"
  if [ ! -s "$keys/updater.pub" ] || [ ! -s "$keys/updater.key" ]; then
    rm -f "$keys/updater.pub" "$keys/updater.key"
    minisign -G -W -p "$keys/updater.pub" -s "$keys/updater.key" >/dev/null || return 1
  fi
}

sign_server_certificate() {
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$work/server.ext"
  openssl x509 -req -in "$work/server.csr" -CA "$keys/ca.pem" \
    -CAkey "$keys/ca.key" -CAcreateserial -CAserial "$work/ca.srl" -days 2 \
    -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null
}

keys="$build_root/keys"
make_keys || abort "the test CA and the updater key pair"
port="$(cat "$build_root/port" 2>/dev/null)"
packages="$work/packages"
build_variants() {
  local version
  for version in "$new_version" "$old_version"; do
    say "building korvane $version with test settings in $build_root-$version"
    if ! "$here/build_test_program.sh" "$root" "$build_root" "$1" "$version" "$packages" \
      >"$work/build-$version.log" 2>&1; then
      tail -40 "$work/build-$version.log"
      return 1
    fi
  done
}

sign_server_certificate || abort "server certificate signed by the test CA"
if ! { [ -n "$port" ] && [ "$port" != 0 ] && start_peer "$port"; }; then
  start_peer 0 || { cat "$work/peer.err" >&2; abort "the loopback peer listens on 127.0.0.1"; }
fi
echo "$port" >"$build_root/port"
origin="https://127.0.0.1:$port"
say "the peer listens on 127.0.0.1:$port"
rm -rf "$packages"
build_variants "$port" || abort "the test builds of korvane $new_version and $old_version"
# The next run in this build root may build now.
exec 8>&-
old_package="$packages/korvane_${old_version}_amd64.deb"
new_package="$packages/korvane_${new_version}_amd64.deb"
check "CPack made korvane_${old_version}_amd64.deb and korvane_${new_version}_amd64.deb" \
  test -s "$old_package" -a -s "$new_package"
check "the $new_version package is a Debian package of version $new_version" \
  test "$(dpkg-deb -f "$new_package" Version 2>/dev/null)" = "$new_version"

# A second key pair, unknown to the program, for the refused package.
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null ||
  abort "a second minisign key pair"

# ---- the system's package: one run at a time, and leave it as it was -----------------------------
mkdir -p "$(dirname "$system_lock")"
exec 9>"$system_lock"
say "waiting for other runs to leave the system's korvane package"
flock 9
if [ -e "$installed_marker" ]; then
  say "an earlier run of this test ended before removing its package ($(package_version)); removing it"
  installed_by_us=1
  remove_package
fi
if [ -n "$(package_version)" ] || [ -e "$program_path" ]; then
  abort "korvane is not installed before the test (found: $(package_version) $(ls "$program_path" 2>/dev/null); remove it with dpkg --purge korvane)"
fi

# install_package <package>: dpkg -i, as an administrator would.
install_package() {
  installed_by_us=1
  mkdir -p "$(dirname "$installed_marker")" && : >"$installed_marker"
  dpkg -i "$1" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; return 1; }
}

# serve_release <secret key> [package]: the peer's manifest and the signed package of the new
# version (by default the one CPack made). The entry is the updater service's own platform key,
# which the page does not read.
package_name="korvane_${new_version}_amd64.deb"
serve_release() {
  cp "${2:-$new_package}" "$peer_root/$package_name.part" && mv "$peer_root/$package_name.part" "$peer_root/$package_name"
  minisign -S -s "$1" -m "$peer_root/$package_name" -x "$work/package.minisig" \
    -t "korvane $new_version" >/dev/null || return 1
  "$python" - "$peer_root/update.json" "$new_version" "$origin/downloads/$package_name" \
    "$(base64 -w0 <"$work/package.minisig")" <<'EOF'
import json, os, sys
path, version, url, signature = sys.argv[1:]
manifest = {
    "version": version,
    "notes": "End-to-end test release.",
    "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {"linux-x86_64-deb": {"url": url, "signature": signature}},
}
with open(path + ".part", "w") as f:
    json.dump(manifest, f, indent=2)
os.replace(path + ".part", path)
EOF
}

# The server's version endpoint reports the release the peer serves.
echo "$new_version" >"$peer_root/current-version"

# Questions about the requests since the scenario began (request_log.py).
log_start=0
begin_log() { log_start="$(wc -l <"$requests_log")"; }
log() {
  tail -n "+$((log_start + 1))" "$requests_log" >"$work/scenario-requests.log"
  "$python" "$here/request_log.py" "$work/scenario-requests.log" "$@"
}
downloads() { log downloads "$package_name"; }
downloaded() { [ "$(downloads)" -ge "$1" ]; }

# start_app <dir> [env assignments...]: the installed program under its own X server, with HOME,
# XDG folders and TMPDIR of its own; the launcher notes the display so the test can reach the
# window. The page's console arrives on the program's standard error (or, line-buffered, on its
# standard output). The web
# engine trusts the system's store only: in a mount namespace of the program's own, the store
# also holds the test CA, and the rest of the system does not see it.
start_app() {
  local dir="$1"
  shift
  local home="$dir/home"
  mkdir -p "$home" "$dir/config" "$dir/data" "$dir/cache" "$dir/state" "$dir/runtime" "$dir/tmp"
  chmod 700 "$dir/runtime"
  (
    cd "$home" || exit 1
    exec setsid unshare --mount --propagation private \
      sh -c 'mount --bind "$1" /etc/ssl/certs/ca-certificates.crt && shift && exec "$@"' \
      trust "$trust_bundle" \
      env -u HTTP_PROXY -u HTTPS_PROXY -u ALL_PROXY -u NO_PROXY \
      -u http_proxy -u https_proxy -u all_proxy -u no_proxy -u REQUEST_METHOD -u XAUTHORITY \
      HOME="$home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
      XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$dir/runtime" \
      TMPDIR="$dir/tmp" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" \
      "$display_helper" "-screen 0 1920x1080x24 -nolisten tcp" \
      sh -c 'printf "%s\n" "$DISPLAY" >"$1.part" && mv "$1.part" "$1" && shift && exec "$@"' \
      launcher "$dir/display" env "$@" "$stdbuf" -oL "$program_path" \
      >"$dir/app.out" 2>"$dir/app.err"
  ) &
  app_session=$!
}
stdbuf="$(command -v stdbuf)"
trust_bundle="$work/trust-bundle.crt"
cat /etc/ssl/certs/ca-certificates.crt "$keys/ca.pem" >"$trust_bundle" ||
  abort "a trust store with the test CA"

app_running() { [ -n "$app_session" ] && kill -0 "$app_session" 2>/dev/null && pgrep -s "$app_session" -x korvane >/dev/null; }
on_display() { DISPLAY="$(cat "$1/display")" "${@:2}"; }
main_window() { on_display "$1" xdotool search --onlyvisible --name . 2>/dev/null | head -1; }
window_shown() { [ -s "$1/display" ] && [ -n "$(main_window "$1")" ]; }

# The page's console lines that name a failed install (the web view writes the console to
# standard error, or to standard output in other versions of the engine).
install_failures() { cat "$1/app.out" "$1/app.err" 2>/dev/null | grep -c '\[UpdateChecker\] install failed'; }
install_failed() { [ "$(install_failures "$1")" -ge "$2" ]; }

show_logs() {
  local dir="$1"
  say "requests seen by the peer:"
  log requests | sed 's/^/    /'
  say "program's console and stderr (last lines):"
  tail -15 "$dir/app.out" | sed 's/^/    /'
  tail -15 "$dir/app.err" | sed 's/^/    /'
}

screenshot() {
  [ -s "$1/display" ] && on_display "$1" import -window root "$2" 2>/dev/null
}

# The window's pixels, as raw RGB.
window_pixels() {
  local window
  window="$(main_window "$1")"
  [ -n "$window" ] && on_display "$1" import -window "$window" "rgb:$2" 2>/dev/null
}

# True once two captures of the window in a row are the same: what the page shows has settled.
window_settled() {
  window_pixels "$1" "$1/settle-a.rgb" && window_pixels "$1" "$1/settle-b.rgb" &&
    cmp -s "$1/settle-a.rgb" "$1/settle-b.rgb"
}

# What a person reads in the window (tesseract on a capture of it).
window_text() {
  local window
  window="$(main_window "$1")"
  [ -n "$window" ] && on_display "$1" import -window "$window" "$1/window.png" 2>/dev/null &&
    OMP_THREAD_LIMIT=1 tesseract "$1/window.png" - 2>/dev/null
}
# The update dialog is on screen: its heading is.
dialog_on_screen() { window_text "$1" | grep -q "Update Available"; }
no_dialog_on_screen() { ! dialog_on_screen "$1"; }

# Presses the button of the update dialog from the keyboard: the dialog keeps the focus inside
# itself and the button is its one focusable element, so Tab lands on it whatever had the focus.
# The X server has no window manager, so the test gives the window the focus itself.
press_dialog_button() {
  local window
  window="$(main_window "$1")"
  [ -n "$window" ] || return 1
  on_display "$1" xdotool windowfocus --sync "$window" key Tab key Return
}

# Every korvane process of the session runs the program file that is installed now, not an
# image dpkg has since replaced.
runs_installed_file() {
  local pids pid
  pids="$(pgrep -s "$app_session" -x korvane)" || return 1
  for pid in $pids; do
    [ "$(readlink "/proc/$pid/exe")" = "$program_path" ] || return 1
  done
}

# ---- scenario 1: a signed release is installed and the program starts anew as the new version --
say "scenario: a $new_version package signed with the updater key"
one="$work/signed"
mkdir -p "$one"
install_package "$old_package" || abort "dpkg -i korvane_${old_version}_amd64.deb"
check "dpkg-query says korvane $old_version is installed" test "$(installed_version)" = "$old_version"
serve_release "$keys/updater.key" || abort "a release signed with the updater key"
begin_log
start_app "$one"

relaunched() { [ "$(installed_version)" = "$new_version" ] && log reported-version "$new_version"; }
check "the installed program shows its window" wait_for "$deadline_seconds" window_shown "$one"
window="$(main_window "$one")"
wm_class="$(on_display "$one" xprop -id "$window" WM_CLASS 2>/dev/null)"
startup_class="$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/korvane.desktop)"
check "the window's class ($wm_class) is the desktop entry's StartupWMClass ($startup_class)" \
  sh -c "printf '%s' '$wm_class' | grep -qF '\"$startup_class\"'"
check "the program updates itself and its page reports $new_version" \
  wait_for "$deadline_seconds" relaunched
check "dpkg-query says korvane $new_version is installed" \
  test "$(installed_version)" = "$new_version"
check "the updater service of $old_version asked for the manifest as configured" \
  log updater-manifest korvane "korvane-updater/$old_version"
check "the package was downloaded once" test "$(downloads)" -eq 1
check "the package was downloaded by the updater service of $old_version" \
  log downloaded-by "$package_name" korvane "korvane-updater/$old_version"
check "the program is still running after the restart" app_running
check "the relaunched program runs the installed file, not the replaced one" runs_installed_file
check "the relaunched updater service ($new_version) asked for the manifest" \
  log updater-manifest korvane "korvane-updater/$new_version"
check "the relaunched page read the manifest with the cache-buster and no-cache headers" \
  log fresh-manifest korvane
check "the relaunched program did not download the package again" test "$(downloads)" -eq 1
check "no install failed" test "$(install_failures "$one")" -eq 0
# The relaunched page has asked its last source (the server's version endpoint, which reports
# the new version) and found nothing; what it shows once settled has no update dialog.
check "the relaunched window settles" wait_for 30 window_settled "$one"
check "the relaunched program shows no update dialog" no_dialog_on_screen "$one"
[ "$failed" -eq 0 ] || show_logs "$one"
screenshot "$one" "$work/relaunched.png"
stop_app

# ---- scenario 2: a package signed with another key is refused -----------------------------------
refused_scenario() {
  local dir="$1" reason="$2"
  shift 2
  mkdir -p "$dir"
  install_package "$old_package" || abort "dpkg -i korvane_${old_version}_amd64.deb"
  check "dpkg-query says korvane $old_version is installed" test "$(installed_version)" = "$old_version"
  begin_log
  start_app "$dir" "$@"
  check "the install fails and the page logs it" wait_for "$deadline_seconds" install_failed "$dir" 1
  check "the console names the reason ($reason)" \
    sh -c "cat '$dir/app.out' '$dir/app.err' | grep '\[UpdateChecker\] install failed' | grep -qF '$reason'"
  check "dpkg-query still says korvane $old_version" test "$(installed_version)" = "$old_version"
  check "the package was downloaded once, by the updater service" \
    log downloaded-by "$package_name" korvane "korvane-updater/$old_version"
  check "the program keeps running" app_running
  check "the update dialog is on screen" wait_for "$deadline_seconds" dialog_on_screen "$dir"
  screenshot "$dir" "$dir/refused.png"
  # The failure shows the dialog whose one button is "Retry": pressing it downloads, verifies and
  # tries to install the package again, and that fails again.
  if press_dialog_button "$dir"; then
    check "the dialog's Retry tries the install again" wait_for "$deadline_seconds" install_failed "$dir" 2
    check "the retry downloaded the package a second time" test "$(downloads)" -eq 2
    check "dpkg-query still says korvane $old_version after the retry" \
      test "$(installed_version)" = "$old_version"
    check "the program is still running after the retry" app_running
  else
    fail "the dialog's button can be pressed"
  fi
  show_logs_if_failed "$dir"
  stop_app
}
failed_before=0
show_logs_if_failed() { [ "$failed" -eq "$failed_before" ] || show_logs "$1"; }

say "scenario: a $new_version package signed with a key the program does not know"
failed_before=$failed
serve_release "$work/other.key" || abort "a release signed with another key"
refused_scenario "$work/foreign" "signature verification failed"

# ---- scenario 3: the package tool cannot be started ------------------------------------------
# The program finds its package tool through PATH; with nothing there it cannot start it at all,
# as a shipped build cannot where pkexec is missing.
say "scenario: the package tool cannot be started"
failed_before=$failed
serve_release "$keys/updater.key" || abort "a release signed with the updater key"
mkdir -p "$work/empty-path"
refused_scenario "$work/no-tool" "could not start the package tool: No such file or directory" \
  PATH="$work/empty-path"

# ---- scenario 4: the new package needs a package that is not installed --------------------------
# The same package, with one more dependency that no archive holds, signed with the updater key.
# The package manager must refuse it before it unpacks anything: the old version stays installed,
# configured and unchanged, and it still starts.
say "scenario: a $new_version package that depends on a package that is not installed"
failed_before=$failed
missing_dependency="korvane-e2e-absent-library"
unmet_package="$work/unmet/korvane_${new_version}_amd64.deb"
with_missing_dependency() {
  rm -rf "$work/unmet" && mkdir -p "$work/unmet" && dpkg-deb -R "$new_package" "$work/unmet/root" ||
    return 1
  local control="$work/unmet/root/DEBIAN/control"
  if grep -q '^Depends:' "$control"; then
    sed -i "s/^Depends: .*/&, $missing_dependency (>= 1.0)/" "$control"
  else
    printf 'Depends: %s (>= 1.0)\n' "$missing_dependency" >>"$control"
  fi
  dpkg-deb --root-owner-group --build "$work/unmet/root" "$unmet_package" >/dev/null
}
with_missing_dependency || abort "the $new_version package with a dependency on $missing_dependency"
# dpkg may keep a record of a package it has only heard of: what counts is whether it is installed.
dependency_absent() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$missing_dependency" 2>/dev/null)" != installed ]
}
needs_absent_dependency() {
  dpkg-deb -f "$unmet_package" Depends | grep -qF "$missing_dependency" && dependency_absent
}
check "the package depends on $missing_dependency, which is not installed" needs_absent_dependency
serve_release "$keys/updater.key" "$unmet_package" || abort "a release that needs $missing_dependency"
refused_scenario "$work/unmet-run" "the package tool failed with exit status 100"
check "dpkg knows no package half installed or unpacked (dpkg --audit says nothing)" \
  test -z "$(dpkg --audit 2>&1)"
same_program_file() {
  dpkg-deb --fsys-tarfile "$old_package" 2>/dev/null | tar -xO ./usr/bin/korvane | cmp -s - "$program_path"
}
check "$program_path is still the program of the korvane $old_version package" same_program_file
check "$missing_dependency did not come from anywhere" dependency_absent
# The installed program starts again: its window shows, its updater service is the old version's
# and its page opens the session as the old version (it offers the update again meanwhile).
begin_log
start_app "$work/unmet-again"
check "korvane $old_version starts again: it shows its window" \
  wait_for "$deadline_seconds" window_shown "$work/unmet-again"
check "korvane $old_version starts again: its updater service asks for the manifest" \
  wait_for "$deadline_seconds" log updater-manifest korvane "korvane-updater/$old_version"
check "korvane $old_version starts again: its page opens the session as $old_version" \
  wait_for "$deadline_seconds" log opened-session "$old_version"
show_logs_if_failed "$work/unmet-again"
stop_app

# ---- the system as it was ------------------------------------------------------------------------
remove_package
check "korvane is removed again: dpkg-query knows no installed korvane and $program_path is gone" \
  not_installed

if [ "${KORVANE_E2E_ARTIFACTS:-0}" = 1 ]; then
  mkdir -p "$here/artifacts"
  [ -s "$work/relaunched.png" ] && cp "$work/relaunched.png" "$here/artifacts/relaunched.png"
  [ -s "$work/foreign/refused.png" ] && cp "$work/foreign/refused.png" "$here/artifacts/refused-package.png"
  cp "$requests_log" "$here/artifacts/requests.log"
fi

finish
