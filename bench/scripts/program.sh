# The whole program's figures while a profile is live, beside the blank WebKitGTK window of
# the shell's figures (bench/program/program_figures.py), inside Xvfb with openbox and
# xcompmgr as the end-to-end tests run; the screen is wide enough for the program and the
# floor window side by side. Then the pages that grow with the user's data, 500 profiles and
# 200 rules beside 20 and 5 (bench/program/big_lists.py). Arguments: the figure scripts to run
# (default both).
set -euo pipefail
root="${ORVI_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$root"
if [ -z "${ORVI_E2E_BUILD:-}" ]; then
  cmake --build --preset test --target orvi-zovezoda blank_webview sni_host fake_discord >/dev/null
  export ORVI_E2E_BUILD="$root/build/test"
fi
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=(bench/program/program_figures.py bench/program/big_lists.py)
# Xvfb keeps its framebuffer in a file there: the figures read the first frame from it.
export ORVI_BENCH_FBDIR="$(mktemp -d)"
trap 'rm -rf "$ORVI_BENCH_FBDIR"' EXIT
xvfb-run -a -s "-screen 0 3840x1080x24 -nolisten tcp -fbdir $ORVI_BENCH_FBDIR" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  xcompmgr >/dev/null 2>&1 & comp=$!
  sleep 0.5
  rc=0
  for script in "$@"; do python3 "$script" || rc=$?; done
  kill $comp $wm 2>/dev/null
  exit $rc' figures "${scripts[@]}"
