# Interface end-to-end: the built page (dist/, made by `make test`) in Debian's Chromium,
# outside the shell and with the stand-in shell. Screenshots go to build/artifacts/ui/.
set -euo pipefail
cd "$ORVI_ROOT/ui"
export ORVI_UI_ARTIFACTS="$ORVI_ROOT/build/artifacts/ui"
mkdir -p "$ORVI_UI_ARTIFACTS"
if [ ! -f "$ORVI_ROOT/dist/index.html" ]; then
  echo "dist/index.html is missing: build the interface first (make ui)"
  echo "SUMMARY: ui-e2e not run (no dist/)"
  exit 1
fi
set +e
out="$(npx playwright test 2>&1)"; rc=$?
set -e
echo "$out"
plain="$(echo "$out" | sed 's/\x1b\[[0-9;]*m//g')"
count() { echo "$plain" | grep -Eo "^ *[0-9]+ $1" | tail -1 | grep -Eo '[0-9]+' || echo 0; }
echo "SUMMARY: ui-e2e $(count passed) passed, $(count failed) failed, $(count flaky) flaky, $(count skipped) skipped; screenshots in build/artifacts/ui"
exit $rc
