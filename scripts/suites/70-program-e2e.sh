# The whole program end to end: the real executable in its own window under Xvfb with
# openbox and xcompmgr, driven through WebKitWebDriver, against the fake Discord peer and a
# private session bus per test. Screenshots go to build/artifacts/program/.
# ORVI_E2E_BUILD: a build folder to test instead of build/test (not rebuilt);
# ORVI_E2E_ARGS: more unittest arguments, such as "-k MainRoad".
set -euo pipefail
cd "$ORVI_ROOT"
if [ ! -f dist/index.html ]; then
  echo "dist/index.html is missing: build the interface first (make ui)"
  echo "SUMMARY: program-e2e not run (no dist/)"
  exit 1
fi
build="${ORVI_E2E_BUILD:-$ORVI_ROOT/build/test}"
if [ -z "${ORVI_E2E_BUILD:-}" ]; then
  cmake --preset test >/dev/null
  cmake --build --preset test
fi
export ORVI_E2E_BUILD="$build"
mkdir -p build/artifacts/program build/logs
# The update-notice test needs a program built against its own key and server: build it
# beside the other tests, gently, and let that test wait for it.
export ORVI_E2E_UPDATES_BUILT="$(mktemp)"
rm -f "$ORVI_E2E_UPDATES_BUILT"
trap 'rm -f "$ORVI_E2E_UPDATES_BUILT"' EXIT
(
  set +e
  CMAKE_BUILD_PARALLEL_LEVEL=$(( ($(nproc) + 1) / 2 )) ORVI_E2E_UPDATES_BUILT= nice -n 19 \
    python3 tests/e2e/program/update_notice_e2e.py --build >build/logs/program-e2e-updates.log 2>&1
  echo $? >"$ORVI_E2E_UPDATES_BUILT.part" && mv "$ORVI_E2E_UPDATES_BUILT.part" "$ORVI_E2E_UPDATES_BUILT"
) &
set +e
out="$(xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  xcompmgr >/dev/null 2>&1 & comp=$!
  sleep 0.5
  python3 -m unittest discover -s tests/e2e/program -p "*_e2e.py" -v ${ORVI_E2E_ARGS:-}
  rc=$?
  kill $comp $wm 2>/dev/null
  exit $rc' 2>&1)"; rc=$?
set -e
echo "$out"
ran="$(echo "$out" | grep -Eo '^Ran [0-9]+ tests?' | grep -Eo '[0-9]+' || echo 0)"
result="$(echo "$out" | grep -E '^(OK|FAILED)' | tail -1)"
echo "SUMMARY: program-e2e ran $ran tests: ${result:-no result}; screenshots in build/artifacts/program"
exit $rc
