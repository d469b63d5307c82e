#!/usr/bin/python3
"""A loopback FTP server of the internet function tests: ftp_server.py PORTFILE ROOT USER PASSWORD.

Serves ROOT to USER (read only) on 127.0.0.1, passive transfers on loopback; PORTFILE receives the
port. Name listings come in reverse name order (a client must keep the server's order, not sort).
Ends by itself after 10 minutes.
"""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import FilesystemError
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

portfile, root, user, password = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")


class Handler(FTPHandler):
    auth_failed_timeout = 0.01

    def ftp_NLST(self, path):
        try:
            if self.fs.isdir(path):
                listing = sorted(self.run_as_current_user(self.fs.listdir, path), reverse=True)
            else:
                listing = [os.path.basename(path)]
        except (OSError, FilesystemError) as err:
            self.respond("550 %s." % err)
            return None
        self.push_dtp_data("".join(name + "\r\n" for name in listing).encode("utf8"), cmd="NLST")
        return path


logging.basicConfig(level=logging.ERROR)
handler = Handler
handler.authorizer = authorizer
handler.masquerade_address = "127.0.0.1"
server = FTPServer(("127.0.0.1", 0), handler)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.socket.getsockname()[1]))
os.rename(portfile + ".tmp", portfile)
threading.Timer(600, lambda: os._exit(0)).start()
server.serve_forever()
