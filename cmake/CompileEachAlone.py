#!/usr/bin/env python3
"""The steps of the check that each batched source file compiles alone
(CompileEachAlone.cmake).

CompileEachAlone.py command BUILD_DIR UNITY_DIR OUT
    Writes the command that compiles the batches in UNITY_DIR, taken from the
    build's compile_commands.json without its input and outputs, to OUT, and
    leaves OUT alone when it is the same.
CompileEachAlone.py parse UNITY_DIR COMMAND SOURCE STAMP DEPFILE ROOT [CCACHE]
    Parses SOURCE alone with that command, only for syntax, writing the
    compiler's dependency file, and touches STAMP when it compiles. The first
    file of a batch is passed over, as the build compiles it with nothing
    before it; its batch is its dependency, so that it is parsed once it may
    be first no more.

    With CCACHE (the build's compiler cache), a file that parsed once is not
    parsed again while the same command sees the same text: the key is a hash
    of the compiler, the command and the file as the preprocessor expands it
    (everything it includes), with the source tree ROOT and the build folder
    taken out, so that another clone or work tree finds it too. The marks are
    kept in the cache's folder, under compile-alone/; CCACHE_DISABLE, or the
    cache switched off, parses every time, and a read-only cache is only read.
    A file not marked is parsed from that expanded text, not preprocessed
    again.
"""
import glob
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)
# Options of the batch's command that name its own input and output files.
OPTIONS_WITH_FILE = {"-o", "-MF", "-MT", "-MQ"}
OPTIONS_ALONE = {"-MD", "-MMD", "-c"}


def batches(unity_dir):
    return sorted(glob.glob(os.path.join(unity_dir, "unity_*_cxx.cxx")))


def write_command(build, unity_dir, out):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    own = set(os.path.realpath(b) for b in batches(unity_dir))
    entry = next((e for e in entries if os.path.realpath(e["file"]) in own), None)
    if entry is None:
        print(f"no batch of {unity_dir} in compile_commands.json", file=sys.stderr)
        return 1
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    command = []
    skip = False
    for i, arg in enumerate(arguments):
        if skip:
            skip = False
        elif i == 0 and os.path.basename(arg).startswith("ccache"):
            pass
        elif arg in OPTIONS_WITH_FILE:
            skip = True
        elif arg not in OPTIONS_ALONE and os.path.realpath(arg) != os.path.realpath(entry["file"]):
            command.append(arg)
    text = json.dumps({"directory": entry["directory"], "arguments": command}, indent=0) + "\n"
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except FileNotFoundError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


def depfile_path(path):
    return path.replace("\\", "\\\\").replace(" ", "\\ ").replace("#", "\\#").replace("$", "$$")


def touch(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8"):
        pass


# Raised when the layout of the marks or of the key changes.
KEY_VERSION = b"compile-alone 1\n"


CONFIG = re.compile(r"^\([^)]*\) (\w+) = (.*)$", re.M)


def mark_folder(ccache):
    """The folder of the marks and whether they may be written there, or
    (None, False) when the cache is not in use."""
    if not ccache or os.environ.get("CCACHE_DISABLE", "").lower() not in ("", "0", "false", "no"):
        return None, False
    try:
        shown = subprocess.run([ccache, "-p"], capture_output=True, text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return None, False
    config = dict(CONFIG.findall(shown.stdout))
    if config.get("disable") != "false" or not config.get("cache_dir"):
        return None, False
    return os.path.join(config["cache_dir"], "compile-alone"), config.get("read_only") == "false"


def keep_mark(mark):
    # The file did parse: a cache folder the build cannot write to only
    # loses the mark, it does not fail the check.
    try:
        touch(mark)
    except OSError:
        pass


def expand(command, source, stamp, depfile):
    """SOURCE as the preprocessor expands it, writing the dependency file the
    build needs; None when it fails."""
    done = subprocess.run(command["arguments"] + ["-E", "-w", "-MD", "-MT", stamp, "-MF", depfile, source],
                          cwd=command["directory"], capture_output=True)
    return done.stdout if done.returncode == 0 else None


def expansion_key(command, source, expanded, root):
    """The key of SOURCE's parse from its expanded text."""
    places = []
    for path, token in ((root, b"<source>"), (command["directory"], b"<build>")):
        places += [(os.path.realpath(path).encode(), token), (os.path.abspath(path).encode(), token)]
    places.sort(key=lambda place: len(place[0]), reverse=True)

    def plain(data):
        for path, token in places:
            data = data.replace(path, token)
        return data

    program = command["arguments"][0]
    compiler = os.path.realpath(os.path.join(command["directory"], program) if os.sep in program
                                else shutil.which(program) or program)
    facts = os.stat(compiler)
    key = hashlib.sha256(KEY_VERSION)
    key.update(f"{compiler} {facts.st_size} {facts.st_mtime_ns}\n".encode())
    key.update(plain("\0".join(command["arguments"][1:]).encode()) + b"\n")
    key.update(plain(os.path.abspath(source).encode()) + b"\n")
    key.update(plain(expanded))
    return key.hexdigest()


def parse(unity_dir, command_file, source, stamp, depfile, root, ccache=""):
    real_source = os.path.realpath(source)
    for batch in batches(unity_dir):
        with open(batch, encoding="utf-8") as f:
            first = INCLUDE.search(f.read())
        if first and os.path.realpath(first.group(1)) == real_source:
            touch(depfile)
            with open(depfile, "w", encoding="utf-8") as deps:
                deps.write(f"{depfile_path(stamp)}: {depfile_path(source)} {depfile_path(batch)}\n")
            touch(stamp)
            return 0

    with open(command_file, encoding="utf-8") as f:
        command = json.load(f)
    os.makedirs(os.path.dirname(stamp), exist_ok=True)
    folder, writable = mark_folder(ccache)
    mark = None
    expanded = expand(command, source, stamp, depfile) if folder else None
    if expanded is not None:
        key = expansion_key(command, source, expanded, root)
        mark = os.path.join(folder, key[:2], key[2:])
        if os.path.exists(mark):
            touch(stamp)
            return 0
        # The same text the key was taken from, with the same command: the
        # line marks give the compiler the files' own names and places.
        done = subprocess.run(command["arguments"] + ["-fsyntax-only", "-w", "-x", "c++-cpp-output", "-"],
                              cwd=command["directory"], input=expanded)
    else:
        # Warnings are the batch's to give.
        done = subprocess.run(command["arguments"] + ["-fsyntax-only", "-w", "-MD", "-MT", stamp, "-MF", depfile,
                                                      source], cwd=command["directory"])
    if done.returncode != 0:
        if os.path.exists(stamp):
            os.remove(stamp)
        print("does not compile on its own:", source, file=sys.stderr)
        return 1
    if mark and writable:
        keep_mark(mark)
    touch(stamp)
    return 0


def main():
    if sys.argv[1] == "command":
        return write_command(*sys.argv[2:5])
    return parse(*sys.argv[2:9])


if __name__ == "__main__":
    sys.exit(main())
