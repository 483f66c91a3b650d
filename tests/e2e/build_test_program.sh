#!/usr/bin/env bash
# Builds the product executable with test build settings: every address points at the loopback
# server of the end-to-end test, the host trusts the test CA on top of its built-in roots, and
# the updater key is a test key. The CA and the key pair stay in the build tree, so a second run
# rebuilds nothing; they are made anew only when missing.
#
# Usage: build_test_program.sh <source root> <build dir> <port>
# Prints nothing on success but the build's own output; the pieces it leaves in
# <build dir>/e2e-keys are read by run.sh.
set -euo pipefail
root="$1"
build="$2"
port="$3"
keys="$build/e2e-keys"
mkdir -p "$keys"

if [ ! -s "$keys/ca.pem" ] || [ ! -s "$keys/ca.key" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Korvane e2e test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$keys/ca.key.new" -out "$keys/ca.pem.new" 2>/dev/null
  mv "$keys/ca.key.new" "$keys/ca.key"
  mv "$keys/ca.pem.new" "$keys/ca.pem"
fi

if [ ! -s "$keys/updater.pub" ] || [ ! -s "$keys/updater.key" ]; then
  rm -f "$keys/updater.pub" "$keys/updater.key"
  minisign -G -W -p "$keys/updater.pub" -s "$keys/updater.key" >/dev/null
fi
pubkey="$(base64 -w0 <"$keys/updater.pub")"
if [ "${#pubkey}" -ne 152 ]; then
  echo "e2e: the test updater key encodes to ${#pubkey} characters, not 152" >&2
  exit 1
fi

origin="https://127.0.0.1:$port"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF \
  -DKORVANE_SERVICE_HOST="127.0.0.1:$port" \
  -DKORVANE_UPDATE_ENDPOINT="$origin/downloads/update.json" \
  -DKORVANE_DOWNLOAD_PAGE_URL="$origin/app/download" \
  -DKORVANE_WEB_APP_URL="$origin" \
  -DKORVANE_UPDATER_PUBKEY="$pubkey" \
  -DKORVANE_EXTRA_TRUST_ANCHORS="$keys/ca.pem" \
  -DKORVANE_FRONTEND_DIR="" >/dev/null
cmake --build "$build" --target korvane
