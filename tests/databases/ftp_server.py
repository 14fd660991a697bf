"""FTP server for the database tests: serves a folder on a loopback port.

Usage: ftp_server.py ROOT USER PASSWORD
Prints "PORT <n>" once it listens. Files whose names begin with "cut" are
broken off half-way, as by a dropped line, and those beginning with "slow"
trickle out at 1 KB per 20 ms; those whose names hold "flood" are listed
with their size but send blanks without end, and SIZE is not answered for them.
Those whose names hold "long" are listed and sized 16 bytes short of their
length and sent whole, the last 16 bytes a moment after the rest, and those whose names hold "nosize" are listed without a size
(SIZE is not answered for them either).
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


def _named(path, mark):
    return mark in os.path.basename(path).lower()


class LongFile:
    """Sends what the listing names, then, a moment later, the rest."""

    def __init__(self, f, listed):
        self._f = f
        self._left = listed
        self.name = f.name

    def read(self, n=-1):
        if self._left > 0:
            data = self._f.read(min(n if n > 0 else self._left, self._left))
            self._left -= len(data)
            return data
        time.sleep(0.1)
        return self._f.read(n)

    def __getattr__(self, attr):
        return getattr(self._f, attr)


class TestFS(AbstractedFS):
    def stat(self, path):
        st = super().stat(path)
        if _named(path, "long"):
            fields = list(st)
            fields[6] = max(st.st_size - 16, 0)  # st_size
            return os.stat_result(fields)
        return st

    def getsize(self, path):
        return self.stat(path).st_size

    def open(self, filename, mode):
        f = super().open(filename, mode)
        if "r" in mode and _named(filename, "long"):
            return LongFile(f, self.getsize(filename))
        if "r" in mode and _named(filename, "flood"):
            return FloodFile(f)
        if "r" in mode and os.path.basename(filename).lower().startswith("cut"):
            return CutFile(f)
        if "r" in mode and os.path.basename(filename).lower().startswith("slow"):
            return SlowFile(f)
        return f

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        for line in super().format_mlsx(basedir, listing, perms, facts, ignore_err):
            if b"nosize" in line.lower():
                line = b";".join(f for f in line.split(b";") if not f.lower().startswith(b"size="))
            yield line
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
        if _named(path, "flood") or _named(path, "nosize"):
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
