#!/usr/bin/env bash
# The five icon files the configuration record names exist and are what their names say, read by
# ImageMagick and icnsutils: three PNGs of their size with transparency, a macOS icon family and
# a Windows icon with the sizes each platform asks for.
#
# Usage: check_icons.sh <source dir>
set -uo pipefail
icons="$1/icons"
passed=0
failed=0
check() {
  local description="$1"
  shift
  if "$@" >/dev/null 2>&1; then
    passed=$((passed + 1)); printf 'PASS  %s\n' "$description"
  else
    failed=$((failed + 1)); printf 'FAIL  %s\n' "$description"
  fi
}

# file | format and size as identify prints them
pngs=(
  "32x32.png|PNG 32x32"
  "128x128.png|PNG 128x128"
  "128x128@2x.png|PNG 256x256"
)
for entry in "${pngs[@]}"; do
  file="${entry%%|*}" want="${entry#*|}"
  check "$file is a $want image" sh -c "identify -format '%m %wx%h' '$icons/$file' | grep -qx '$want'"
  # Transparent corners: a rounded badge, not a square.
  check "$file has a clear top-left corner" \
    sh -c "test \"\$(identify -format '%[fx:p{0,0}.a]' '$icons/$file')\" = 0"
done

for size in 16 32 128 256 512 1024; do
  check "icon.icns holds a ${size}x${size} icon" \
    sh -c "icns2png -l '$icons/icon.icns' | grep -qE ' ${size}x${size} 32-bit icon'"
done
for size in 16 32 48 256; do
  check "icon.ico holds a ${size}x${size} icon" \
    sh -c "identify -format '%wx%h\n' '$icons/icon.ico' | grep -qx '${size}x${size}'"
done

printf '%d passed, %d failed\n' "$passed" "$failed"
[ "$failed" -eq 0 ]
