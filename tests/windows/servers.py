"""Loopback web servers for the Windows download tests, run beside wine.

Serves the files of the folder it is given (the tests write them there through wine's Z:
drive) over HTTP and over HTTPS with certificates of a test CA made at start. Prints
NAME=VALUE lines with the addresses, then READY, and serves until it is killed.

  /files/NAME         the file, with its length, in four pieces with pauses between them
  /plain/NAME         the file without a length; the connection's end ends the body
  /broken/NAME        the file's full length announced, half of it sent, then the end
  /stall/NAME         the file's full length announced, half of it sent, then 5 s of silence
  /redirect/N/NAME    N redirects, then /files/NAME
  anything else       404
"""

import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

served = sys.argv[1]
tls = os.path.join(served, ".tls")
os.makedirs(tls, exist_ok=True)


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_ca(name):
    key, cert = os.path.join(tls, name + ".key"), os.path.join(tls, name + ".pem")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=" + name, "-keyout", key, "-out", cert)
    return key, cert


def make_leaf(ca, host):
    key, csr, cert = (os.path.join(tls, host + ext) for ext in (".key", ".csr", ".pem"))
    ext = os.path.join(tls, host + ".ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n" % host)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + host, "-keyout", key,
            "-out", csr)
    openssl("x509", "-req", "-in", csr, "-CA", ca[1], "-CAkey", ca[0], "-CAcreateserial",
            "-days", "2", "-extfile", ext, "-out", cert)
    return cert, key


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, fmt, *args):
        sys.stderr.write(fmt % args + "\n")

    def read(self, name):
        path = os.path.join(served, name)
        if "/" in name or name.startswith(".") or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def not_found(self):
        body = b"no such file"
        self.send_response(404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.split("/")[1:]
        if len(parts) == 3 and parts[0] == "redirect" and parts[1].isdigit():
            n = int(parts[1])
            self.send_response(302)
            self.send_header("Location", "/redirect/%d/%s" % (n - 1, parts[2]) if n > 1
                             else "/files/" + parts[2])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = self.read(parts[1]) if len(parts) == 2 else None
        if body is None or parts[0] not in ("files", "plain", "broken", "stall"):
            return self.not_found()
        self.send_response(200)
        if parts[0] != "plain":
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if parts[0] in ("broken", "stall"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            if parts[0] == "stall":
                time.sleep(5)
            return
        step = max(1, (len(body) + 3) // 4)
        for at in range(0, len(body), step):
            self.wfile.write(body[at:at + step])
            self.wfile.flush()
            time.sleep(0.05)


def serve(context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def tls_context(cert):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*cert)
    return context


ca = make_ca("test-ca")
other_ca = make_ca("other-ca")
addresses = {
    "TARNWICK_TEST_HTTP": "http://localhost:%d" % serve(),
    # Schannel of this curl matches host names only, not addresses: the certificates name
    # "localhost", and the second server's names another host.
    "TARNWICK_TEST_HTTPS": "https://localhost:%d" % serve(tls_context(make_leaf(ca, "localhost"))),
    "TARNWICK_TEST_HTTPS_OTHER_NAME":
        "https://localhost:%d" % serve(tls_context(make_leaf(ca, "other.invalid"))),
    "TARNWICK_TEST_CA": ca[1],
    "TARNWICK_TEST_OTHER_CA": other_ca[1],
    "TARNWICK_TEST_SERVED": served,
}
for name, value in addresses.items():
    print("%s=%s" % (name, value))
print("READY", flush=True)
threading.Event().wait()
