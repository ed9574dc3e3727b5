# Native tests, normal build (CTest over GoogleTest).
set -euo pipefail
cd "$ORVI_ROOT"
cmake --preset test >/dev/null
cmake --build --preset test
set +e
out="$(ctest --test-dir build/test --output-on-failure -j4 2>&1)"; rc=$?
set -e
echo "$out"
echo "SUMMARY: $(echo "$out" | grep -E 'tests passed|tests failed' | tail -1)"
exit $rc
