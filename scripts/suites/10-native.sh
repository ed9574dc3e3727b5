# Native tests, normal build (CTest over GoogleTest), then the C++ style check.
set -euo pipefail
cd "$ORVI_ROOT"
cmake --preset test >/dev/null
cmake --build --preset test
set +e
out="$(ctest --test-dir build/test --output-on-failure -j4 2>&1)"; rc=$?
set -e
echo "$out"
style="clang-format clean"
if ! scripts/format --check native; then
  style="clang-format would change files (run make format)"
  [[ $rc == 0 ]] && rc=1
fi
echo "SUMMARY: $(echo "$out" | grep -E 'tests passed|tests failed' | tail -1); $style"
exit $rc
