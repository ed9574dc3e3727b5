# Every libFuzzer target for 30 seconds under ASan and UBSan.
set -euo pipefail
cd "$ORVI_ROOT"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mapfile -t targets < <(find build/fuzz -type f -name '*_fuzz' -perm -u+x | sort)
for t in "${targets[@]}"; do
  name="$(basename "$t")"
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/$(basename "$(dirname "$t")")/seeds"
  dirs=("$corpus")
  [[ -d "$seeds" ]] && dirs+=("$seeds")
  echo "--- $name"
  "$t" -max_total_time=30 -rss_limit_mb=2048 -print_final_stats=1 "${dirs[@]}" 2>&1 | tail -15
done
echo "SUMMARY: ${#targets[@]} fuzz targets ran 30 s each without a crash"
