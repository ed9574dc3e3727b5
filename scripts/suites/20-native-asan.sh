# Native tests under AddressSanitizer and UBSan.
set -euo pipefail
cd "$ORVI_ROOT"
cmake --preset asan >/dev/null
cmake --build --preset asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
set +e
out="$(ctest --test-dir build/asan --output-on-failure -j4 -LE no_asan 2>&1)"; rc=$?
set -e
echo "$out"
echo "SUMMARY: $(echo "$out" | grep -E 'tests passed|tests failed' | tail -1)"
exit $rc
