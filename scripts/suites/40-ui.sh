# Interface: type check, lint, Vitest, then the prettier style check.
set -euo pipefail
cd "$ORVI_ROOT/ui"
npx tsc -p tsconfig.json
npx eslint . --max-warnings=0
set +e
out="$(npx vitest run --passWithNoTests 2>&1)"; rc=$?
set -e
echo "$out"
style="prettier clean"
if ! "$ORVI_ROOT/scripts/format" --check ui; then
  style="prettier would change files (run make format)"
  [[ $rc == 0 ]] && rc=1
fi
echo "SUMMARY: $(echo "$out" | sed 's/\x1b\[[0-9;]*m//g' | grep -E '^ *Tests ' | tail -1 | xargs); $style"
exit $rc
