#!/usr/bin/env bash
# Builds the product executable with test build settings and packs it as a Debian package: every
# address points at the loopback peer of the end-to-end test, the host and the updater service
# trust the test CA, the updater key is a test key, the updater service installs with plain
# `apt-get install` (no polkit agent runs here; the test runs as root), and the web view writes the
# page's console to standard output. The test CA and the key pair are run.sh's, in <build root>/keys.
#
# Usage: build_test_program.sh <source root> <build root> <port> <version> <package dir>
# Builds in <build root>-<version> and leaves korvane_<version>_amd64.deb in <package dir>.
set -euo pipefail
root="$1"
build_root="$2"
port="$3"
version="$4"
packages="$5"
keys="$build_root/keys"
# Beside the build root rather than inside it: with the default build root the variant folders
# then lie as deep below the source root as the main build (build/), so the paths ccache hashes,
# relative to the folder it compiles in, are the same and the variants reuse the main build's
# objects instead of compiling the whole program again.
build="$build_root-$version"
mkdir -p "$keys" "$build" "$packages"

if [ ! -s "$keys/ca.pem" ] || [ ! -s "$keys/updater.pub" ]; then
  echo "e2e: $keys holds no test CA (ca.pem) and updater key (updater.pub)" >&2
  exit 1
fi
pubkey="$(base64 -w0 <"$keys/updater.pub")"
if [ "${#pubkey}" -ne 152 ]; then
  echo "e2e: the test updater key encodes to ${#pubkey} characters, not 152" >&2
  exit 1
fi

# The variants differ in their version only; ccache lets the second one reuse the first one's
# objects for every file the version does not reach, and both the main build's (scripts/test).
source "$root/scripts/compiler-cache.sh"

origin="https://127.0.0.1:$port"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF \
  -DKORVANE_VERSION="$version" \
  -DKORVANE_SERVICE_HOST="127.0.0.1:$port" \
  -DKORVANE_UPDATE_ENDPOINT="$origin/downloads/update.json" \
  -DKORVANE_DOWNLOAD_PAGE_URL="$origin/app/download" \
  -DKORVANE_WEB_APP_URL="$origin" \
  -DKORVANE_UPDATER_PUBKEY="$pubkey" \
  -DKORVANE_EXTRA_TRUST_ANCHORS="$keys/ca.pem" \
  -DKORVANE_UPDATER_CA_FILE="$keys/ca.pem" \
  -DKORVANE_UPDATER_PACKAGE_TOOL="apt-get;install;-y;--no-remove" \
  -DKORVANE_CONSOLE_TO_STDOUT=ON \
  -DKORVANE_FRONTEND_DIR="" >/dev/null
cmake --build "$build" --target korvane -j "${KORVANE_E2E_JOBS:-$(nproc)}"
rm -rf "$build/e2e-package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/e2e-package" >/dev/null
mv "$build/e2e-package/korvane_${version}_amd64.deb" "$packages/"
