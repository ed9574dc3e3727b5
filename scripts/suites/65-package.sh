# The Debian package: `make package` (reusing the release build), its control fields, the
# files it installs (the same as a DESTDIR install) checked by desktop-file-validate,
# appstreamcli and lintian, and the extracted program started under Xvfb until its window is
# mapped with the desktop entry's class. Also: an unchanged tree rebuilds nothing, the Node.js check of bootstrap, and the
# release script refusing a program that does not trust the signing key.
set -euo pipefail
cd "$ORVI_ROOT"
passed=0
failed=()
check() { # check NAME COMMAND...: runs the command, counts it
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $name [${SECONDS}s]"
  else
    failed+=("$name")
    echo "FAIL $name [${SECONDS}s]"
  fi
}
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

make --no-print-directory package
setting() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' config/settings.json "$1"; }
id="${ORVI_IDENTIFIER:-$(setting identifier)}"
version="${ORVI_VERSION:-$(setting version)}"
deb="build/orvi-zovezoda_${version}_$(dpkg --print-architecture).deb"
echo "package: $deb, $(du -k "$deb" | cut -f1) KiB"

field() { dpkg-deb -f "$deb" "$1"; }
check "version $version from the settings" test "$(field Version)" = "$version"
check "depends computed from the binary" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libwebkit2gtk-4.1-0' && dpkg-deb -f '$deb' Depends | grep -q 'libgtk-3-0'"
check "maintainer, section, description" bash -c "[[ '$(field Maintainer)' == *'<'*'@'*'>' && '$(field Section)' == utils && -n '$(field Description | sed -n 2p)' ]]"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/$id.desktop"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
for size in 32 128 256; do
  check "icon ${size}px" bash -c "file -b '$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png' | grep -q '^PNG image data, $size x $size,'"
done
check "program in /usr/bin" test -x "$root/usr/bin/orvi-zovezoda"
check "copyright file" test -s "$root/usr/share/doc/orvi-zovezoda/copyright"
# desktop-file-utils before 0.27 (Debian 12 has 0.26) predates the key SingleMainWindow of the
# Desktop Entry format 1.5 and calls it an error; that one message is expected from it.
validate_desktop() {
  local out rc=0
  out="$(desktop-file-validate "$1" 2>&1)" || rc=$?
  echo "$out"
  if dpkg --compare-versions "$(dpkg-query -W -f='${Version}' desktop-file-utils)" lt 0.27; then
    out="$(echo "$out" | grep -v 'error: file contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"' || true)"
    [[ -z "$out" ]]
  else
    ((rc == 0)) && [[ -z "$out" ]]
  fi
}
check "desktop-file-validate" validate_desktop "$desktop"
check "desktop entry names the icon and starts the program" bash -c "grep -qx 'Icon=$id' '$desktop' && grep -qx 'Exec=orvi-zovezoda' '$desktop'"
# cmake --install honours DESTDIR and installs exactly the package's files.
DESTDIR="$tmp/staged" cmake --install build/release --prefix /usr >/dev/null
check "a DESTDIR install holds the package's files" \
  diff <(cd "$root" && find . -type f | sort) <(cd "$tmp/staged" && find . -type f | sort)
check "appstreamcli validate" appstreamcli validate --no-net --explain "$metainfo"
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 || true
sed 's/^/lintian: /' "$tmp/lintian.txt"
check "lintian: no errors" bash -c "! grep -q '^E:' '$tmp/lintian.txt'"

# The extracted program under Xvfb: its window appears and carries the entry's StartupWMClass.
wm_class="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
window_class() {
  HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    bash -c '
      "$1" >"$2" 2>&1 &
      prog=$!
      # Its own window, by process: another program of the same name may share the machine.
      wid="$(timeout 120 xdotool search --sync --onlyvisible --all --pid "$prog" --name "^Orvi Zovezoda\$" | head -1)"
      [[ -n "$wid" ]] && xprop -id "$wid" WM_CLASS
      kill $prog 2>/dev/null; wait $prog 2>/dev/null
      true' _ "$root/usr/bin/orvi-zovezoda" "$tmp/program.log"
}
classes="$(window_class)"
echo "window: $classes"
check "the extracted program shows its window" test -n "$classes"
check "its WM_CLASS is the entry's StartupWMClass ($wm_class)" bash -c "[[ '$classes' == *'\"$wm_class\"'* ]]"

# bootstrap's Node.js check against the lock file's range (^20.19.0 || >=22.12.0).
mkdir -p "$tmp/node"
for case in v18.20.4:no v20.18.1:no v20.19.0:yes v21.7.3:no v22.11.0:no v22.12.0:yes v24.3.0:yes ; do
  printf '#!/bin/sh\necho %s\n' "${case%:*}" >"$tmp/node/node"
  chmod +x "$tmp/node/node"
  if PATH="$tmp/node:$PATH" scripts/check-node 2>"$tmp/node.err"; then got=yes; else got=no; fi
  check "Node.js ${case%:*} accepted: ${case#*:}" test "$got" = "${case#*:}"
done
printf '#!/bin/sh\nexit 127\n' >"$tmp/node/node"
check "a missing Node.js is explained" bash -c "! PATH='$tmp/node:$PATH' scripts/check-node 2>'$tmp/node.err' && grep -q 'found no node on PATH' '$tmp/node.err' && grep -q 'nodejs.org' '$tmp/node.err'"

# The release script runs make build, which on this unchanged tree rebuilds nothing (neither
# the interface nor the program), and refuses to publish for a program that does not trust
# the key it signs with.
minisign -G -W -p "$tmp/k.pub" -s "$tmp/k.sec" >/dev/null
set +e
scripts/release --key "$tmp/k.sec" --out "$tmp/update" >"$tmp/release.log" 2>&1
rc=$?
set -e
cat "$tmp/release.log"
check "an unchanged tree rebuilds nothing" bash -c "grep -q 'ninja: no work to do.' '$tmp/release.log' && ! grep -q 'npm run build' '$tmp/release.log'"
check "release refuses a key the program does not trust" bash -c "[[ $rc != 0 ]] && grep -q 'does not trust this key' '$tmp/release.log' && [[ ! -e '$tmp/update/latest.json' ]]"

if ((${#failed[@]})); then
  echo "SUMMARY: package checks failed: ${failed[*]}"
  exit 1
fi
echo "SUMMARY: $passed package checks passed ($(du -k "$deb" | cut -f1) KiB .deb, lintian $(grep -c '^W:' "$tmp/lintian.txt" || true) warnings)"
