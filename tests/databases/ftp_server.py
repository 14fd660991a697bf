"""FTP server for the database tests: serves a folder on a loopback port.

Usage: ftp_server.py ROOT USER PASSWORD
Prints "PORT <n>" once it listens. Files whose names begin with "cut" are
broken off half-way, as by a dropped line, and those beginning with "slow"
trickle out at 1 KB per 20 ms; those beginning with "flood" are listed
with their size but send blanks without end, and SIZE is not answered for them.
The listing also names the file "../Outside.sat" when one lies beside ROOT,
and a folder holding a file "endless-listing" is listed without end, as
hostile servers could.
"""
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class CutFile:
    def __init__(self, f):
        self._f = f
        self._left = os.fstat(f.fileno()).st_size // 2
        self.name = f.name

    def read(self, n=-1):
        if self._left <= 0:
            raise OSError("connection cut")
        data = self._f.read(min(n if n > 0 else self._left, self._left))
        self._left -= len(data)
        return data

    def __getattr__(self, attr):
        return getattr(self._f, attr)


class SlowFile:
    def __init__(self, f):
        self._f = f
        self.name = f.name

    def read(self, n=-1):
        time.sleep(0.02)
        return self._f.read(1024)

    def __getattr__(self, attr):
        return getattr(self._f, attr)


class FloodFile:
    def __init__(self, f):
        self._f = f
        self.name = f.name

    def read(self, n=-1):
        return b" " * 65536

    def __getattr__(self, attr):
        return getattr(self._f, attr)


class TestFS(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        if "r" in mode and os.path.basename(filename).lower().startswith("flood"):
            return FloodFile(f)
        if "r" in mode and os.path.basename(filename).lower().startswith("cut"):
            return CutFile(f)
        if "r" in mode and os.path.basename(filename).lower().startswith("slow"):
            return SlowFile(f)
        return f

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        yield from super().format_mlsx(basedir, listing, perms, facts, ignore_err)
        if "endless-listing" in listing:
            n = 0
            while True:
                n += 1
                yield ("type=file;size=1;modify=20260309120000; filler%d.txt\r\n" % n).encode()

    def listdir(self, path):
        names = super().listdir(path)
        if os.path.exists(os.path.join(path, "..", "Outside.sat")):
            names.append("../Outside.sat")
        return names


class TestHandler(FTPHandler):
    def ftp_SIZE(self, path):
        if os.path.basename(path).lower().startswith("flood"):
            self.respond("502 SIZE not implemented.")
            return
        return super().ftp_SIZE(path)


def main():
    root, user, password = sys.argv[1:4]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = TestHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = TestFS
    handler.permit_foreign_addresses = False
    handler.use_sendfile = False  # reads go through CutFile
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
