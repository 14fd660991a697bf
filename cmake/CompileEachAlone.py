#!/usr/bin/env python3
"""Parses one batched source file alone: the compiler launcher of the checks
that CompileEachAlone.cmake adds.

Usage: CompileEachAlone.py UNITY_DIR COMPILER ARGS... -o OBJECT -c SOURCE
UNITY_DIR holds the batches of the target the file belongs to. The file is
parsed only for syntax, with the target's flags, and its dependency file is
the compiler's; the object, which nothing links, is an empty stamp. The first
file of a batch is passed over: the build compiles it with nothing before it.
It is parsed again once its batch changes, when it may no longer be first.
"""
import glob
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def value_after(arguments, option):
    position = len(arguments) - 1 - arguments[::-1].index(option)
    return arguments[position + 1]


def batch_led_by(unity_dir, source):
    """The batch whose first file is source, if there is one."""
    source = os.path.realpath(source)
    for batch in glob.glob(os.path.join(unity_dir, "unity_*_cxx.cxx")):
        with open(batch, encoding="utf-8") as f:
            first = INCLUDE.search(f.read())
        if first and os.path.realpath(first.group(1)) == source:
            return batch
    return None


def depfile_path(path):
    return path.replace("\\", "\\\\").replace(" ", "\\ ").replace("#", "\\#").replace("$", "$$")


def touch(path):
    with open(path, "w", encoding="utf-8"):
        pass


def main():
    unity_dir, command = sys.argv[1], sys.argv[2:]
    source = value_after(command, "-c")
    stamp = value_after(command, "-o")
    batch = batch_led_by(unity_dir, source)
    if batch:
        if "-MF" in command:
            with open(value_after(command, "-MF"), "w", encoding="utf-8") as deps:
                deps.write(f"{depfile_path(value_after(command, '-MT'))}: "
                           f"{depfile_path(source)} {depfile_path(batch)}\n")
        touch(stamp)
        return 0

    position = len(command) - 1 - command[::-1].index("-c")
    # Warnings are the batch's to give; here the libraries' headers are not
    # system headers either.
    parse = command[:position] + ["-fsyntax-only", "-w"] + command[position + 1:]
    done = subprocess.run(parse)
    if done.returncode != 0:
        if os.path.exists(stamp):
            os.remove(stamp)
        print("does not compile on its own:", source, file=sys.stderr)
        return done.returncode
    touch(stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
