# The GTK-free rooms cross-built for Windows (mingw-w64) and their tests run under Wine, in
# a fresh Wine prefix that is removed afterwards.
set -euo pipefail
cd "$ORVI_ROOT"
cmake --preset windows >/dev/null
cmake --build --preset windows -j4

wine="$(command -v wine64 || true)"
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64
wineserver="$(command -v wineserver || true)"
[[ -n "$wineserver" ]] || wineserver=/usr/lib/wine/wineserver
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/orvi-wine-XXXXXX")"
finish() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap finish EXIT
# One Wine server for the whole run; the first start of the prefix sets it up.
"$wineserver" -p
timeout 600 "$wine" wineboot -i >/dev/null 2>&1

# The system tests compare the host name Wine reports with the machine's own.
export ORVI_EXPECTED_HOSTNAME="$(hostname)"
total=0
passed=0
failed=()
cd build/windows/bin
for exe in lib_tests.exe system_tests.exe discord_tests.exe; do
  echo "=== $exe"
  # Into a file, not a pipe: services Wine starts on demand outlive the test and would
  # hold a pipe open.
  log="$(mktemp)"
  set +e
  timeout 600 "$wine" "$exe" </dev/null >"$log" 2>&1; rc=$?
  set -e
  out="$(cat "$log")"
  rm -f "$log"
  echo "$out"
  ran="$(echo "$out" | sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' | tail -1)"
  ok="$(echo "$out" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' | tail -1)"
  total=$((total + ${ran:-0}))
  passed=$((passed + ${ok:-0}))
  if ((rc != 0)) || [[ -z "$ran" ]]; then failed+=("$exe"); fi
done
echo "SUMMARY: $passed of $total tests passed${failed:+ (failed: ${failed[*]})}"
((${#failed[@]} == 0))
