# The shell's whole-process figures beside a blank WebKitGTK window (bench/shell/measure.py),
# inside Xvfb with openbox and xcompmgr as the end-to-end tests run.
set -euo pipefail
root="${ORVI_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$root"
cmake --build --preset test --target orvi-zovezoda blank_webview sni_host >/dev/null
export ORVI_E2E_BUILD="$root/build/test"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
  openbox >/dev/null 2>&1 &
  xcompmgr >/dev/null 2>&1 &
  sleep 0.5
  python3 bench/shell/measure.py
  rc=$?
  kill %1 %2 2>/dev/null
  exit $rc'
