# Interface: type check, lint and Vitest.
set -euo pipefail
cd "$ORVI_ROOT/ui"
npx tsc -p tsconfig.json
npx eslint . --max-warnings=0
set +e
out="$(npx vitest run --passWithNoTests 2>&1)"; rc=$?
set -e
echo "$out"
echo "SUMMARY: $(echo "$out" | sed 's/\x1b\[[0-9;]*m//g' | grep -E '^ *Tests ' | tail -1 | xargs)"
exit $rc
