# The Debian package: `make package` (reusing the release build), its control fields, the
# files it installs (the same as a DESTDIR install) checked by desktop-file-validate,
# appstreamcli and lintian, and the extracted program started under Xvfb until its window is
# mapped with the desktop entry's class. Also: an unchanged tree rebuilds nothing, the release
# script refusing a program that does not trust the signing key, the run's package lists holding
# none of the test tools, and bootstrap's Node.js: its
# range check and, with Node.js 18 on PATH, the pinned Node.js it installs and builds with.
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
for size in 16 24 32 48 64 128 256; do
  check "icon ${size}px" bash -c "file -b '$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png' | grep -q '^PNG image data, $size x $size,'"
done
check "scalable icon" bash -c "file -b '$root/usr/share/icons/hicolor/scalable/apps/$id.svg' | grep -q '^SVG Scalable Vector Graphics image'"
check "program in /usr/bin" test -x "$root/usr/bin/orvi-zovezoda"
check "copyright file" test -s "$root/usr/share/doc/orvi-zovezoda/copyright"
# The target's own validator, with nothing filtered: no error, no warning, no hint.
validate_desktop() {
  local out
  out="$(desktop-file-validate "$1" 2>&1)" || { echo "$out"; return 1; }
  echo "$out"
  [[ -z "$out" ]]
}
check "desktop-file-validate" validate_desktop "$desktop"
check "desktop entry names the icon and starts the program" bash -c "grep -qx 'Icon=$id' '$desktop' && grep -qx 'Exec=orvi-zovezoda' '$desktop'"
summary="$(field Description | head -1)"
check "summary is a phrase, not a sentence, and not the entry's comment" \
  bash -c "[[ -n '$summary' && '$summary' != *. ]] && ! grep -qxF 'Comment=$summary' '$desktop'"
# cmake --install honours DESTDIR and installs exactly the package's files.
DESTDIR="$tmp/staged" cmake --install build/release --prefix /usr >/dev/null
check "a DESTDIR install holds the package's files" \
  diff <(cd "$root" && find . -type f | sort) <(cd "$tmp/staged" && find . -type f | sort)
check "appstreamcli validate" appstreamcli validate --no-net --explain "$metainfo"
lintian --display-info --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 || true
sed 's/^/lintian: /' "$tmp/lintian.txt"
check "lintian: no errors" bash -c "! grep -q '^E:' '$tmp/lintian.txt'"
# Built with the distribution's hardening flags: fortified functions, bind-now, relro, PIE.
check "lintian: no hardening tags" bash -c "! grep -q 'hardening-' '$tmp/lintian.txt'"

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
      # xdotool gives up at once with BadWindow when a window goes while it walks the tree
      # (GTK and WebKit make and drop helper windows at start), so a failed search is asked
      # again until the window shows or two minutes pass.
      wid=""
      for _ in $(seq 240); do
        wid="$(xdotool search --onlyvisible --all --pid "$prog" --name "^Orvi Zovezoda\$" 2>/dev/null | head -1)"
        [[ -n "$wid" ]] && break
        sleep 0.5
      done
      [[ -n "$wid" ]] && xprop -id "$wid" WM_CLASS
      kill $prog 2>/dev/null; wait $prog 2>/dev/null
      true' _ "$root/usr/bin/orvi-zovezoda" "$tmp/program.log"
}
classes="$(window_class)"
echo "window: $classes"
check "the extracted program shows its window" test -n "$classes"
check "its WM_CLASS is the entry's StartupWMClass ($wm_class)" bash -c "[[ '$classes' == *'\"$wm_class\"'* ]]"

# make run installs the top-level lists only. None of them names a package of the suites'
# or make package's lists, and installing them where nothing is installed (apt's simulation
# against an empty status) brings in none of those either, apart from the few that the
# build's own libraries depend on: D-Bus (GTK, GLib), X11's headers (GTK's), Python (GLib's
# build tools), procps (CMake, dconf), DejaVu (fontconfig).
mapfile -t run_packages < <(scripts/bootstrap --list run)
extra="$(scripts/bootstrap --list tools)"
echo "run: ${#run_packages[@]} packages named; the suites and the package's tools: $(echo $extra)"
check "the run's lists name none of the suites' or the package's packages" \
  test -z "$(comm -12 <(printf '%s\n' "${run_packages[@]}") <(echo "$extra"))"
: >"$tmp/empty-status"
apt-get -s -o Dir::State::status="$tmp/empty-status" install --no-install-recommends \
  "${run_packages[@]}" >"$tmp/run-install.txt" 2>&1 || cat "$tmp/run-install.txt"
sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$tmp/run-install.txt" | sort -u >"$tmp/run-closure.txt"
echo "run: $(wc -l <"$tmp/run-closure.txt") packages on a system with nothing installed"
shared="dbus dbus-daemon fonts-dejavu-core libx11-dev procps python3"
leaked="$(comm -12 "$tmp/run-closure.txt" <(comm -23 <(echo "$extra") <(printf '%s\n' $shared)))"
[[ -z "$leaked" ]] || echo "run brings in: $(echo $leaked)"
check "installing the run's lists brings in none of the suites' tools" \
  bash -c "[[ -s '$tmp/run-closure.txt' && -z '$(echo $leaked)' ]]"

# bootstrap's Node.js range check against the lock file's range (^20.19.0 || >=22.12.0).
mkdir -p "$tmp/node"
for case in v18.20.4:no v20.18.1:no v20.19.0:yes v21.7.3:no v22.11.0:no v22.12.0:yes v24.3.0:yes ; do
  printf '#!/bin/sh\necho %s\n' "${case%:*}" >"$tmp/node/node"
  chmod +x "$tmp/node/node"
  if PATH="$tmp/node:$PATH" scripts/check-node --range 2>"$tmp/node.err"; then got=yes; else got=no; fi
  check "Node.js ${case%:*} accepted: ${case#*:}" test "$got" = "${case#*:}"
done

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

# Debian 12's own Node.js 18 first on PATH: a stand-in that says it is 18 and otherwise runs
# the machine's node, noting what it runs (npm, for the fetch, may run on it as on Debian 12).
# bootstrap installs the pinned Node.js into build/node (from the download kept in
# build/node-cache), and the interface builds with that one, printing no notice or warning. A
# build/node that was not there before goes again, so a suitable system Node.js stays the one
# used.
had_node=0
[[ -x build/node/bin/node ]] && had_node=1
rm -rf build/node
mkdir -p "$tmp/node18"
printf '#!/bin/sh\n[ "$1" = --version ] && echo v18.20.4 && exit 0\necho "$*" >>"%s"\nexec "%s" "$@"\n' \
  "$tmp/node18.ran" "$(command -v node)" >"$tmp/node18/node"
chmod +x "$tmp/node18/node"
set +e
PATH="$tmp/node18:$PATH" make --no-print-directory -W ui/index.html ui >"$tmp/node18.log" 2>&1
rc=$?
set -e
cat "$tmp/node18.log"
check "with Node.js 18 on PATH bootstrap installs the pinned Node.js" \
  bash -c "grep -q 'bootstrap: using Node.js v22\.[0-9.]* from build/node' '$tmp/node18.log' && [[ \$(build/node/bin/node --version) == v22.* ]]"
check "and the interface builds with it, without notices or warnings" \
  bash -c "[[ $rc == 0 && dist/index.html -nt '$tmp/node18/node' ]] && ! grep -qs vite '$tmp/node18.ran' && ! grep -Eqi '^npm notice|\(!\)|warn' '$tmp/node18.log'"
((had_node)) || rm -rf build/node

if ((${#failed[@]})); then
  echo "SUMMARY: package checks failed: ${failed[*]}"
  exit 1
fi
echo "SUMMARY: $passed package checks passed ($(du -k "$deb" | cut -f1) KiB .deb, lintian $(grep -c '^W:' "$tmp/lintian.txt" || true) warnings)"
