#!/usr/bin/env python3
"""The steps of the check that each batched source file compiles alone
(CompileEachAlone.cmake).

CompileEachAlone.py command BUILD_DIR UNITY_DIR OUT
    Writes the command that compiles the batches in UNITY_DIR, taken from the
    build's compile_commands.json without its input and outputs, to OUT, and
    leaves OUT alone when it is the same.
CompileEachAlone.py parse UNITY_DIR COMMAND SOURCE STAMP DEPFILE
    Parses SOURCE alone with that command, only for syntax, writing the
    compiler's dependency file, and touches STAMP when it compiles. The first
    file of a batch is passed over, as the build compiles it with nothing
    before it; its batch is its dependency, so that it is parsed once it may
    be first no more.
"""
import glob
import json
import os
import re
import shlex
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


def parse(unity_dir, command_file, source, stamp, depfile):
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
    # Warnings are the batch's to give.
    done = subprocess.run(command["arguments"] + ["-fsyntax-only", "-w", "-MD", "-MT", stamp, "-MF", depfile, source],
                          cwd=command["directory"])
    if done.returncode != 0:
        if os.path.exists(stamp):
            os.remove(stamp)
        print("does not compile on its own:", source, file=sys.stderr)
        return 1
    touch(stamp)
    return 0


def main():
    if sys.argv[1] == "command":
        return write_command(*sys.argv[2:5])
    return parse(*sys.argv[2:7])


if __name__ == "__main__":
    sys.exit(main())
