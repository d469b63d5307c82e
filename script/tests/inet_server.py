#!/usr/bin/env python3
"""Loopback servers of the internet function tests: inet_server.py PORTFILE DOCROOT [CERT KEY].

An HTTP server (HTTPS with CERT and KEY) on 127.0.0.1; PORTFILE receives its port.
/file/<name>  200 with the bytes of DOCROOT/<name>, 404 when there is none
/moved        301 to /file/abc
/silent       reads the request, writes DOCROOT/silent-hit, never answers (60 s at most)
/endless      200 without a length, then bytes until the client goes (256 MiB at most)
"""
import http.server
import os
import ssl
import sys
import time

portfile, docroot = sys.argv[1:3]
cert = sys.argv[3] if len(sys.argv) > 4 else None
key = sys.argv[4] if len(sys.argv) > 4 else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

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
                    self.send_body(200, f.read())
            except OSError:
                self.send_body(404, b"no such file")
        elif path == "/moved":
            self.send_body(301, b"", [("Location", "/file/abc")])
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
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that stop reading are expected


server = Server(("127.0.0.1", 0), Handler)
if cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
