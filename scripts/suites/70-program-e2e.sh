# The whole program end to end: the real executable in its own window under Xvfb with
# openbox and xcompmgr (several displays side by side; ORVI_E2E_SHARDS sets how many), driven
# through WebKitWebDriver, against the fake Discord peer and a private session bus per test.
# Screenshots go to build/artifacts/program/.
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
# Several X displays side by side, each taking the next test class (tests/e2e/program/shards.py);
# the screenshot step (pictures for review, no check) runs among them when the whole suite runs.
step=()
[ -n "${ORVI_E2E_ARGS:-}" ] || step=(--screenshots build/logs/program-e2e-screenshots.log)
out="$(python3 tests/e2e/program/shards.py "${step[@]}" ${ORVI_E2E_ARGS:-} 2>&1)"; rc=$?
set -e
echo "$out"
ran="$(echo "$out" | grep -Eo '^Ran [0-9]+ tests?' | tail -1 | grep -Eo '[0-9]+' || echo 0)"
result="$(echo "$out" | grep -E '^(OK|FAILED)' | tail -1)"
shots="$(echo "$out" | sed -n 's/^SCREENSHOTS: //p' | tail -1)"
echo "SUMMARY: program-e2e ran $ran tests: ${result:-no result}; screenshots ${shots:-not taken} in build/artifacts/program"
exit $rc
