#!/usr/bin/env python3
"""Usage: scripts/lint-macos.py [-j JOBS] [BUILD_DIR]   (default: build, the dev preset's folder)

Compiles every source of quan/, yel/, app/ and tests/ with the macOS branches on
(-U__linux__ -D__APPLE__), syntax only, with the flags that the compile database of
BUILD_DIR gives it, against the compiler's own headers and the declarations of the macOS
calls in scripts/macos-declarations/ (its README says what this shows and what not).
Fails on any error or warning. On macOS itself it does nothing: the real build checks there.
"""
import argparse
import concurrent.futures
import json
import os
import platform
import shlex
import shutil
import subprocess
import sys

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DECLARATIONS = os.path.join(SOURCE_DIR, "scripts", "macos-declarations")
FOLDERS = ("quan/", "yel/", "app/", "tests/")
# The shims, preloaded into runs the Linux way and built on Linux only
# (tests/robustness/CMakeLists.txt).
LINUX_ONLY = {
    "tests/robustness/FaultShim.cpp",
    "tests/robustness/AllocationShim.cpp",
    "tests/robustness/ShimAnnouncement.cpp",
}
# Projects of their own, built against the installed package (scripts/package-test.sh).
OWN_PROJECTS = ("tests/find-package/", "tests/shared-consumer/")
MACOS = ["-U__linux__", "-U__linux", "-Ulinux", "-U__gnu_linux__", "-D__APPLE__", "-D__MACH__"]


def fail(message):
    print("lint-macos: " + message, file=sys.stderr)
    sys.exit(1)


def tracked_sources():
    listed = subprocess.run(["git", "-C", SOURCE_DIR, "ls-files", "-z", "--", "*.cpp"],
                            check=True, capture_output=True, text=True).stdout.split("\0")
    return sorted(name for name in listed if name.startswith(FOLDERS) and not name.startswith(OWN_PROJECTS) and name not in LINUX_ONLY)


def compile_commands(build_dir):
    """The arguments of each source's compile, by its path relative to the source folder."""
    database = os.path.join(build_dir, "compile_commands.json")
    if not os.path.isfile(database):
        fail("no compile database in %s (configure with the dev preset)" % build_dir)
    with open(database, encoding="utf-8") as listing:
        entries = json.load(listing)
    commands = {}
    for entry in entries:
        path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), SOURCE_DIR)
        arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        commands[path] = (entry["directory"], arguments)
    return commands


def syntax_check(compiler, directory, arguments):
    """The compile's flags without its output, for a syntax-only run with macOS's branches."""
    flags = []
    skip = False
    for argument in arguments[1:]:
        if skip:
            skip = False
        elif argument == "-o":
            skip = True
        elif argument != "-c":
            flags.append(argument)
    command = [compiler, "-fsyntax-only", "-Werror"] + MACOS + ["-isystem", DECLARATIONS] + flags
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    if platform.system() == "Darwin":
        print("lint-macos: on macOS the build itself compiles these branches")
        return
    parser = argparse.ArgumentParser(description="Compiles the sources with the macOS branches on.")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2, help="compiles at once")
    parser.add_argument("build_dir", nargs="?", default=os.path.join(SOURCE_DIR, "build"))
    options = parser.parse_args()
    build_dir = os.path.abspath(options.build_dir)
    compiler = shutil.which("clang++")
    if compiler is None:
        fail("clang++ not found (make deps-lint installs it)")
    commands = compile_commands(build_dir)
    sources = tracked_sources()
    missing = [name for name in sources if name not in commands]
    if missing:
        fail("not in the compile database of %s: %s" % (build_dir, " ".join(missing)))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        checks = {name: pool.submit(syntax_check, compiler, *commands[name]) for name in sources}
        for name in sources:
            status, output = checks[name].result()
            if status != 0:
                failed += 1
                sys.stderr.write(output)
                print("lint-macos: %s does not compile with the macOS branches" % name, file=sys.stderr)
    if failed:
        fail("%d of %d files fail" % (failed, len(sources)))
    print("lint-macos: %d files compile with the macOS branches" % len(sources))


main()
