#!/usr/bin/env python3
"""Compiles each source file of a batched (unity) build on its own.

A batch compiles its files as one, so a file that uses a name only another
file of its batch includes builds there and fails in a build without batches
(an IDE's, a packager's). This parses each batched file alone with the flags
of its batch, only for syntax, and fails naming every file that does not.

Usage: CompileEachAlone.py BUILD_DIR [FOLDER...]
Only files below the given folders of the source tree (all when none). The
first file of each batch is left out: the build compiles it with nothing
before it already.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Options of the batch's command that name its own object and dependency
# files: dropped, so that nothing of the build tree is written.
OPTIONS_WITH_FILE = {"-o", "-MF", "-MT", "-MQ"}
OPTIONS_ALONE = {"-MD", "-MMD", "-c"}


def alone_command(arguments, batch, source):
    command = []
    skip = False
    for i, arg in enumerate(arguments):
        if skip:
            skip = False
            continue
        if i == 0 and os.path.basename(arg).startswith("ccache"):
            continue
        if arg in OPTIONS_WITH_FILE:
            skip = True
            continue
        if arg in OPTIONS_ALONE or arg == batch:
            continue
        command.append(arg)
    return command + ["-fsyntax-only", source]


def main():
    build = os.path.abspath(sys.argv[1])
    source_root = None
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                source_root = line.split("=", 1)[1].strip()
    folders = [os.path.join(source_root, f.rstrip("/")) + "/" for f in sys.argv[2:]] or [source_root + "/"]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)

    jobs = []
    batched = 0
    seen = set()
    for entry in entries:
        batch = entry["file"]
        if not re.search(r"/Unity/unity_\d+_cxx\.cxx$", batch):
            continue  # compiled on its own in the build already
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        with open(batch, encoding="utf-8") as f:
            sources = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
        for position, source in enumerate(sources):
            if not any(source.startswith(folder) for folder in folders):
                continue
            batched += 1
            # The first file of a batch is compiled with nothing before it, as
            # alone; a file of several targets (a shared fixture) is parsed once.
            done = position == 0 or source in seen
            seen.add(source)
            if done:
                continue
            jobs.append((source, entry["directory"], alone_command(arguments, batch, source)))
    if not batched:
        print("no batched source files: the build does not compile in batches")
        return 1

    def run(job):
        source, directory, command = job
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return source, done.returncode, done.stderr

    # As many compilers at once as the build runs: TRIMVO_JOBS holds both.
    workers = len(os.sched_getaffinity(0))
    try:
        workers = max(1, min(workers, int(os.environ.get("TRIMVO_JOBS", workers))))
    except ValueError:
        pass
    failed = []
    with ThreadPoolExecutor(max_workers=workers) as pool:
        for source, code, errors in pool.map(run, jobs):
            if code != 0:
                failed.append(source)
                sys.stdout.write(errors)
    print(f"{len(jobs)} files parsed alone with {workers} jobs, {len(failed)} failed"
          f" ({batched - len(jobs)} first of their batch or parsed already)")
    for source in failed:
        print("does not compile on its own:", os.path.relpath(source, source_root))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
