# End-to-end tests of the real program: Xvfb with openbox and xcompmgr, a private
# dbus-daemon per test with a stand-in tray host, WebKitWebDriver attached to the window.
set -euo pipefail
cd "$ORVI_ROOT"
[[ -f dist/index.html ]] || (cd ui && npm run build --silent)
cmake --preset test >/dev/null
cmake --build --preset test --target orvi-zovezoda sni_host fake_discord
export ORVI_E2E_BUILD="$ORVI_ROOT/build/test"
set +e
out="$(cd tests/e2e/shell && xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  openbox >/dev/null 2>&1 &
  xcompmgr >/dev/null 2>&1 &
  python3 display.py wait-for-desktop || exit 1
  timeout 900 python3 -m unittest -v shell_e2e 2>&1
  rc=$?
  kill %1 %2 2>/dev/null
  exit $rc')"
rc=$?
set -e
echo "$out"
ran="$(echo "$out" | grep -E '^Ran [0-9]+ tests' | tail -1 | sed -E 's/^Ran ([0-9]+) tests.*/\1/')"
if [[ $rc == 0 ]]; then
  echo "SUMMARY: ${ran:-0} shell end-to-end tests passed"
else
  echo "SUMMARY: shell end-to-end tests failed: $(echo "$out" | grep -E '^FAILED' | tail -1)"
fi
exit $rc
