# Every libFuzzer target for 30 seconds under ASan and UBSan, all at once: each has a core of
# its own where the machine has them, and the suite takes 30 s instead of 30 s per target.
set -euo pipefail
cd "$ORVI_ROOT"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mapfile -t targets < <(find build/fuzz -type f -name '*_fuzz' -perm -u+x | sort)
logs="$(mktemp -d)"
# Undefined behaviour stops a target and fails the suite (the targets are also built not to
# recover from it); the input that caused it is kept in build/fuzz/crashes/.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"
mkdir -p build/fuzz/crashes
trap 'rm -rf "$logs"' EXIT
pids=()
for t in "${targets[@]}"; do
  name="$(basename "$t")"
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/$(basename "$(dirname "$t")")/seeds"
  dirs=("$corpus")
  [[ -d "$seeds" ]] && dirs+=("$seeds")
  "$t" -max_total_time=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$name-" "${dirs[@]}" >"$logs/$name" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  name="$(basename "${targets[$i]}")"
  wait "${pids[$i]}" || failed+=("$name")
  echo "--- $name"
  tail -15 "$logs/$name"
done
if ((${#failed[@]})); then
  echo "SUMMARY: fuzz targets failed: ${failed[*]}"
  exit 1
fi
echo "SUMMARY: ${#targets[@]} fuzz targets ran 30 s each without a crash"
