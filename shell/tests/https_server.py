#!/usr/bin/env python3
"""A loopback HTTPS server for the download tests: https_server.py CERT KEY PORTFILE DOCROOT.
With "-" for CERT and KEY it serves plain HTTP.

/file/<name>   200 with the bytes of DOCROOT/<name> (301 to /file/page when they start "#redirect")
/moved, /found 301 and 302 to /file/page
/missing       404
/big           200 with 3 MiB
/stall         200 headers announcing 100 bytes, then nothing for 30 s
/silent        writes DOCROOT/silent-hit, then answers nothing for 60 s
/endless       200 without a length, then bytes until the client goes (256 MiB at most)
"""
import http.server
import os
import ssl
import sys
import time

cert, key, portfile, docroot = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path.startswith("/file/"):
            name = os.path.basename(path[6:])
            try:
                with open(os.path.join(docroot, name), "rb") as f:
                    data = f.read()
                if data.startswith(b"#redirect"):
                    self.send_body(301, b"", [("Location", "/file/page")])
                else:
                    self.send_body(200, data)
            except OSError:
                self.send_body(404, b"no such file")
        elif path in ("/moved", "/found"):
            self.send_body(301 if path == "/moved" else 302, b"", [("Location", "/file/page")])
        elif path == "/big":
            self.send_body(200, b"x" * (3 << 20))
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
        elif path == "/silent":
            with open(os.path.join(docroot, "silent-hit"), "w") as f:
                f.write("1")
            time.sleep(60)
        elif path == "/endless":
            self.send_response(200)
            self.end_headers()
            block = b"x" * 65536
            for _ in range(4096):
                self.wfile.write(block)
        else:
            self.send_body(404, b"missing")


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that stop reading (the size cap, time-outs) are expected


server = Server(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if cert != "-":
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
