# The web view's storage journal after 300 Editor keystrokes with 200 profiles, beside the same
# with 20 in the same run (bench/program/journal_figures.py), inside Xvfb with openbox as the
# end-to-end tests run.
set -euo pipefail
root="${ORVI_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$root"
if [ -z "${ORVI_E2E_BUILD:-}" ]; then
  cmake --build --preset test --target orvi-zovezoda sni_host >/dev/null
  export ORVI_E2E_BUILD="$root/build/test"
fi
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  sleep 0.5
  python3 bench/program/journal_figures.py
  rc=$?
  kill $wm 2>/dev/null
  exit $rc'
