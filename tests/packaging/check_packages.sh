#!/usr/bin/env bash
# The Linux packages the build makes with CPack, taken apart with the system's own tools: the
# Debian package (and the RPM package where rpmbuild is installed) must hold exactly the program,
# stripped and hardened, its desktop entry, its icons, its copyright file and changelog, and name
# the libraries the program links, pkexec and apt; lintian must find no fault in the Debian package
# beyond the few listed below with their reasons; `cmake --install` must install the same files.
#
# Usage: check_packages.sh <source dir> <build dir> <version>
set -uo pipefail
source_dir="$1"
build="$2"
version="$3"

passed=0
failed=0
pass() { passed=$((passed + 1)); printf 'PASS  %s\n' "$1"; }
fail() { failed=$((failed + 1)); printf 'FAIL  %s\n' "$1"; }
check() {
  local description="$1"
  shift
  if "$@"; then pass "$description"; else fail "$description"; fi
}
finish() {
  printf '%d passed, %d failed\n' "$passed" "$failed"
  [ "$failed" -eq 0 ]
  exit $?
}

work="$(mktemp -d "${TMPDIR:-/tmp}/korvane-packages.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Path in the package (below /usr) and the file it must be, byte for byte: in the source folder,
# or, after "build:", in the build folder ("" for the files checked by what they say).
expected_files=(
  "bin/korvane|"
  "share/applications/korvane.desktop|"
  "share/icons/hicolor/32x32/apps/korvane.png|icons/32x32.png"
  "share/icons/hicolor/128x128/apps/korvane.png|icons/128x128.png"
  "share/icons/hicolor/128x128@2/apps/korvane.png|icons/128x128@2x.png"
  "share/icons/hicolor/scalable/apps/korvane.svg|icons/icon.svg"
  "share/doc/korvane/copyright|build:packaging/copyright"
  "share/doc/korvane/changelog.gz|"
)
expected_list() { for entry in "${expected_files[@]}"; do echo "${entry%%|*}"; done | sort; }

# same_list <description> <file with the found list>
same_list() {
  if diff <(expected_list) "$2" >"$work/diff"; then
    pass "$1"
  else
    fail "$1"
    sed 's/^/    /' "$work/diff"
  fi
}

# check_tree <what> <root of the installed files, the folder that holds bin/ and share/>
check_tree() {
  local what="$1" tree="$2"
  local program="$tree/bin/korvane"
  check "$what: the program is an executable" test -x "$program"
  readelf -S -W "$program" >"$work/sections" 2>&1 || : >"$work/sections"
  check "$what: readelf reads the program's sections" grep -qE ' \.text ' "$work/sections"
  check "$what: the program carries no symbol table" \
    sh -c "! grep -qE ' \\.symtab ' '$work/sections'"
  check "$what: the program carries no debug information" \
    sh -c "! grep -qE ' \\.debug_' '$work/sections'"
  local size
  size="$(stat -c %s "$program")"
  # The build's own program, with its debug information, is many times that.
  check "$what: the program is smaller than 16 MB (it is $size bytes)" test "$size" -lt 16000000
  # Debian's hardening: a position-independent executable, relocations made read-only and bound
  # at start-up, the stack protector and the C library's checked calls.
  readelf -h -l -d --dyn-syms -W "$program" >"$work/elf" 2>&1 || : >"$work/elf"
  local hardening=(
    "is a position-independent executable|Type: +DYN "
    "has its relocations made read-only|GNU_RELRO"
    "binds every symbol at start-up|\\(FLAGS(_1)?\\).*\\b(BIND_NOW|NOW)\\b"
    "is built with the stack protector|UND __stack_chk_fail"
    "calls the C library's checked functions|UND __[a-z0-9_]+_chk(@|$| )"
  )
  for entry in "${hardening[@]}"; do
    check "$what: the program ${entry%%|*}" grep -qE "${entry#*|}" "$work/elf"
  done
  for entry in "${expected_files[@]}"; do
    local path="${entry%%|*}" source="${entry#*|}" from="$source_dir"
    [ -n "$source" ] || continue
    case "$source" in build:*) from="$build" source="${source#build:}" ;; esac
    check "$what: $path is $source" cmp -s "$tree/$path" "$from/$source"
  done
  # The changelog as Debian keeps it: the source's text, compressed at -9 without the file's name
  # and time, so every build makes the same bytes.
  local changelog="$tree/share/doc/korvane/changelog.gz"
  check "$what: the changelog is packaging/changelog compressed reproducibly" \
    sh -c "gzip -9n -c '$source_dir/packaging/changelog' | cmp -s - '$changelog'"
  check "$what: the changelog's newest entry is version $version" \
    sh -c "gzip -dc '$changelog' | head -1 | grep -qF 'korvane ($version) '"
  local copyright="$tree/share/doc/korvane/copyright"
  check "$what: the copyright file is in Debian's machine-readable form" \
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
  # Every package the page's build bundled into the program has its paragraph and licence.
  local bundled
  bundled="$(python3 -c 'import json, sys; print("\n".join(e["name"] for e in json.load(open(sys.argv[1]))))' \
    "$build/web-licenses.json" 2>/dev/null)"
  check "$what: the page's build names the packages it bundles" test -n "$bundled"
  while read -r name; do
    [ -n "$name" ] || continue
    check "$what: the copyright file names the bundled $name and its licence" \
      sh -c "grep -A3 -xF 'Files: web/node_modules/$name/*' '$copyright' | grep -qE '^License: .+'"
  done <<<"$bundled"
  local desktop="$tree/share/applications/korvane.desktop"
  check "$what: the desktop entry is valid" desktop-file-validate "$desktop"
  # Field and value the entry must have.
  local fields=("Type=Application" "Name=Korvane" "Exec=korvane" "Icon=korvane"
    "Categories=Office;" "StartupWMClass=korvane" "Terminal=false")
  for field in "${fields[@]}"; do
    check "$what: the desktop entry says $field" grep -qx "$field" "$desktop"
  done
  check "$what: the desktop entry has a comment" grep -qE '^Comment=.+' "$desktop"
  check "$what: the desktop entry has keywords" grep -qE '^Keywords=([^;]+;)+$' "$desktop"
}

# ---- the Debian package ------------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/deb.log" 2>&1; then
  tail -30 "$work/deb.log"
  fail "cpack makes the Debian package"
  finish
fi
deb="$work/deb/korvane_${version}_amd64.deb"
check "the Debian package is named korvane_${version}_amd64.deb" test -f "$deb"
[ -f "$deb" ] || finish
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort >"$work/deb.list"
same_list "the Debian package holds exactly the program, the desktop entry, four icons, the \
copyright file and the changelog" "$work/deb.list"
field() { dpkg-deb -f "$deb" "$1"; }
check "its Package is korvane" test "$(field Package)" = korvane
check "its Version is $version" test "$(field Version)" = "$version"
check "its Architecture is amd64" test "$(field Architecture)" = amd64
depends="$(field Depends)"
echo "Depends: $depends"
# Each dependency as a word of its own: the libraries come from the executable, pkexec is the
# updater's way to administrator rights and apt its package tool.
for name in pkexec apt libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsodium23 libcurl4; do
  check "it depends on $name" \
    sh -c "printf '%s\n' '$depends' | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx '$name'"
done
# The maintainer with an address, and a synopsis that says what the package is rather than
# repeating its name.
check "its Maintainer has an address" \
  sh -c "printf '%s\n' '$(field Maintainer)' | grep -qE '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$'"
synopsis="$(field Description | head -1)"
echo "Description: $synopsis"
check "its synopsis does not start with the package's name" \
  sh -c "printf '%s\n' '$synopsis' | grep -qviE '^korvane'"
# The extended description is packaging/description.txt, each line indented, an empty one " .".
field Description | tail -n +2 >"$work/description"
check "its description is packaging/description.txt" \
  sh -c "sed -e 's/^\$/./' -e 's/^/ /' '$source_dir/packaging/description.txt' | diff -q - '$work/description' >/dev/null"
dpkg-deb -x "$deb" "$work/deb-tree"
check_tree "Debian package" "$work/deb-tree/usr"

# ---- lintian on the Debian package -------------------------------------------------------------
# Every error fails, and so does every other tag (warning, information, pedantic, experimental)
# unless it is listed here with the reason it is right for this package.
declare -A allowed_tags=(
  [no-manual-page]="a desktop program started from the menu; it reads no options of its own"
  [binary-has-unneeded-section]="the compiler's .comment note; CPack's strip keeps it, it costs bytes, not trust"
  [spelling-error-in-binary]="bytes that are no text: the page's Brotli streams, in which any four letters turn up, and machine code, where the compiler stores a word four bytes at a time as an immediate and the next instruction's byte follows it"
)
if command -v lintian >/dev/null; then
  lintian --pedantic --display-info --display-experimental --fail-on none --no-tag-display-limit \
    "$deb" >"$work/lintian" 2>"$work/lintian.err"
  status=$?
  check "lintian reads the Debian package" test "$status" -eq 0
  [ "$status" -eq 0 ] || sed 's/^/    /' "$work/lintian.err"
  while IFS= read -r line; do
    level="${line%%:*}"
    tag="$(printf '%s\n' "$line" | sed -E 's/^[A-Z]: [^:]+: ([^ ]+).*/\1/')"
    if [ "$level" != E ] && [ -n "${allowed_tags[$tag]:-}" ]; then
      printf 'ALLOW %s (%s)\n' "$line" "${allowed_tags[$tag]}"
    else
      fail "lintian: $line"
    fi
  done < <(grep -E '^[EWIPX]: ' "$work/lintian")
  check "lintian reports no error" sh -c "! grep -qE '^E: ' '$work/lintian'"
else
  fail "lintian is installed (Debian's lintian package)"
fi

# ---- the RPM package, where the build makes one --------------------------------------------
if grep -qE '^set\(CPACK_GENERATOR "[^"]*RPM' "$build/CPackConfig.cmake"; then
  if cpack --config "$build/CPackConfig.cmake" -G RPM -B "$work/rpm" >"$work/rpm.log" 2>&1; then
    rpm="$work/rpm/korvane-${version}-1.x86_64.rpm"
    check "the RPM package is named korvane-${version}-1.x86_64.rpm" test -f "$rpm"
    if [ -f "$rpm" ]; then
      rpm -qp --qf '[%{FILENAMES}\t%{FILEMODES:perms}\n]' "$rpm" 2>/dev/null |
        awk -F '\t' '$2 !~ /^d/ {print $1}' | sed 's|^/usr/||' | sort >"$work/rpm.list"
      same_list "the RPM package holds the same files" "$work/rpm.list"
      check "its version is $version" test "$(rpm -qp --qf '%{VERSION}' "$rpm" 2>/dev/null)" = "$version"
      check "its summary is the Debian package's synopsis" \
        test "$(rpm -qp --qf '%{SUMMARY}' "$rpm" 2>/dev/null)" = "$synopsis"
      check "its description is packaging/description.txt" \
        test "$(rpm -qp --qf '%{DESCRIPTION}' "$rpm" 2>/dev/null)" = \
        "$(cat "$source_dir/packaging/description.txt")"
      check "its licence is named" test "$(rpm -qp --qf '%{LICENSE}' "$rpm" 2>/dev/null)" = Proprietary
      check "its packager has an address" \
        sh -c "rpm -qp --qf '%{PACKAGER}' '$rpm' 2>/dev/null | grep -qE '<[^@<> ]+@[^@<> ]+>'"
      rpm -qp --requires "$rpm" >"$work/rpm.requires" 2>/dev/null
      for name in /usr/bin/pkexec 'libwebkit2gtk-4.1.so.0()(64bit)' 'libc.so.6()(64bit)'; do
        check "it requires $name" grep -qxF "$name" "$work/rpm.requires"
      done
      # Folders of the system are not claimed by the package.
      check "it claims no folder of the system" sh -c "! rpm -qp --qf '[%{FILENAMES}\n]' '$rpm' 2>/dev/null | grep -qxE '/usr/share/(applications|icons)'"
      mkdir -p "$work/rpm-tree"
      (cd "$work/rpm-tree" && rpm2cpio "$rpm" | cpio -idm --quiet)
      check_tree "RPM package" "$work/rpm-tree/usr"
    fi
  else
    tail -30 "$work/rpm.log"
    fail "cpack makes the RPM package"
  fi
fi

# ---- cmake --install ---------------------------------------------------------------------------
if cmake --install "$build" --prefix "$work/installed" --strip >"$work/install.log" 2>&1; then
  (cd "$work/installed" && find . -type f | sed 's|^\./||' | sort) >"$work/install.list"
  same_list "cmake --install installs the same files" "$work/install.list"
  check_tree "cmake --install --strip" "$work/installed"
else
  tail -20 "$work/install.log"
  fail "cmake --install"
fi

finish
