"""The launch-time update notice as a desktop notification. The updater trusts only a key
and a server fixed at build time, so this test builds its own program (a fresh minisign key,
the server on 127.0.0.1) and runs it in a mount namespace where the system's certificate
folder holds only the test's own authority; a stand-in notification service on the private
bus records what the program shows, and the Settings page offers the same update."""
import base64
import http.server
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

from notification_host import NotificationHost
from program_kit import ROOT, Page, ProgramTest, wait_until
from harness import free_port  # noqa: E402  (on the path through program_kit)

VARIANT = os.environ.get("ORVI_E2E_UPDATES_BUILD") or os.path.join(ROOT, "build", "program-e2e-updates")
PORT = int(os.environ.get("ORVI_E2E_UPDATES_PORT", "47443"))  # fixed in the program's build
# For the shard runner: the whole module on one display (its server's port is fixed), after
# the others (it waits for the build the suite starts beside them).
ONE_JOB_AT_THE_END = True
CERTS = "/etc/ssl/certs"


def run(*argv, **kw):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def read_text(path):
    with open(path) as f:
        return f.read()


def variant_program():
    """The program built against the test key and server; the key is made once per folder.
    The suite may have started this build beside the other tests: then wait for its end."""
    marker = os.environ.get("ORVI_E2E_UPDATES_BUILT")
    if marker:
        code = wait_until(lambda: os.path.exists(marker) and read_text(marker).strip(), 900, 1,
                          "the updates build started by the suite")
        if code != "0":
            raise AssertionError(f"the updates build failed ({code}); see build/logs/program-e2e-updates.log")
        return os.path.join(VARIANT, "orvi-zovezoda")
    os.makedirs(VARIANT, exist_ok=True)
    pub = os.path.join(VARIANT, "updater-test.pub")
    if not os.path.exists(pub):
        run("minisign", "-G", "-W", "-f", "-p", pub, "-s", os.path.join(VARIANT, "updater-test.key"))
    with open(pub, "rb") as f:
        key = base64.b64encode(f.read()).decode()
    run("cmake", "-S", ROOT, "-B", VARIANT, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
        "-DORVI_WEBVIEW_AUTOMATION=ON", "-DORVI_BUILD_TESTS=OFF", "-DORVI_BUILD_BENCH=OFF",
        f"-DORVI_UPDATER_PUBKEY={key}", f"-DORVI_SERVER_URL=https://127.0.0.1:{PORT}")
    run("cmake", "--build", VARIANT, "--target", "orvi-zovezoda")
    return os.path.join(VARIANT, "orvi-zovezoda")


def namespace_prefix():
    """How to run a command with a private mount table: as root, or in a user namespace."""
    for prefix in (["unshare", "-m"], ["unshare", "-Urm"]):
        if subprocess.run([*prefix, "true"], capture_output=True).returncode == 0:
            return prefix
    return None


def make_authority(folder):
    """A test certificate authority and a server certificate for 127.0.0.1 signed by it."""
    def ssl_(*args):
        run("openssl", *args, cwd=folder)
    ssl_("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=orvi test authority",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
         "-keyout", "ca.key", "-out", "ca.crt")
    ssl_("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
         "-out", "server.csr")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    ssl_("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
         "-days", "2", "-extfile", "server.ext", "-out", "server.crt")
    certs = os.path.join(folder, "certs")
    os.makedirs(certs)
    shutil.copy(os.path.join(folder, "ca.crt"), os.path.join(certs, "ca-certificates.crt"))
    return certs


class UpdateServer(http.server.ThreadingHTTPServer):
    def __init__(self, folder, manifest):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                body = json.dumps(manifest).encode() if self.path == "/updates/latest.json" else b""
                self.send_response(200 if body else 404)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = self
        self.requests = []
        super().__init__(("127.0.0.1", PORT), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, "server.crt"), os.path.join(folder, "server.key"))
        self.socket = context.wrap_socket(self.socket, server_side=True)
        threading.Thread(target=self.serve_forever, daemon=True).start()


class LaunchTimeNotice(ProgramTest):
    tray = False

    @classmethod
    def setUpClass(cls):
        cls.prefix = namespace_prefix()
        if cls.prefix is None:
            raise unittest.SkipTest("no private mount namespace on this machine (unshare -m and -Urm refused)")
        cls.program = variant_program()

    def setUp(self):
        super().setUp()
        folder = tempfile.mkdtemp(dir=self.world.tmp)
        certs = make_authority(folder)
        manifest = {"version": "9.9.9", "notes": "Faster ticks.", "pub_date": "2026-12-01T00:00:00Z",
                    "platforms": {"linux-x86_64": {"url": f"https://127.0.0.1:{PORT}/orvi-9.9.9",
                                                   "signature": "unused by the check"}}}
        self.server = UpdateServer(folder, manifest)
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.notices = NotificationHost(self.world.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.notices.close)
        # The program sees the test authority in place of the system's certificates.
        self.launcher = [*self.prefix, "sh", "-c", f'mount --bind "$0" {CERTS} && exec "$1"', certs,
                         self.program]

    def start_variant(self):
        self.world.inspector = free_port()
        env = dict(self.world.env, ORVI_WEBVIEW_AUTOMATION="1",
                   WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{self.world.inspector}")
        self.world.program = self.world.spawn(self.launcher, env=env, stderr=self.world.log_file(self.world.stderr_path))
        self.addCleanup(self.report_program)
        self.driver = self.world.webdriver()
        return Page(self.driver)

    def test_an_update_at_launch_shows_a_desktop_notification_and_the_settings_offer_it(self):
        page = self.start_variant()
        wait_until(lambda: self.notices.notifications, 20, what="the desktop notification")
        self.assertEqual(self.notices.notifications, [{
            "app": "Orvi Zovezoda", "summary": "Orvi Zovezoda update available",
            "body": "Version 9.9.9 is ready to install — open Settings."}])
        self.assertEqual(self.server.requests, ["/updates/latest.json"])

        page.navigate("Settings")
        page.press("Check for updates")
        page.wait_text("Version 9.9.9 is available. Faster ticks.")
        page.find(page.button("Install 9.9.9"))


if __name__ == "__main__":
    if sys.argv[1:] == ["--build"]:
        print(variant_program())
    else:
        unittest.main(verbosity=2)
