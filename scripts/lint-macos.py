#!/usr/bin/env python3
"""Usage: scripts/lint-macos.py [-j JOBS] [BUILD_DIR...]   (default: build, the dev preset's folder)

Compiles every source of quan/, yel/, app/, tests/ and bench/ with the macOS branches on
(-U__linux__ -D__APPLE__), syntax only, with the flags that the compile databases of the
BUILD_DIRs give it (the dev preset's for the first four, the bench preset's for bench/),
against the compiler's own headers and the declarations of the macOS calls in
scripts/macos-declarations/ (its README says what this shows and what not). First it
probes the declarations themselves: code that only macOS has must pass, and each name that
only Linux has must fail. Fails on any error or warning. On macOS itself it does nothing:
the real build checks there.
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
import tempfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DECLARATIONS = os.path.join(SOURCE_DIR, "scripts", "macos-declarations")
FOLDERS = ("quan/", "yel/", "app/", "tests/", "bench/")
# The shims, preloaded into runs the Linux way and built on Linux only
# (tests/robustness/CMakeLists.txt).
LINUX_ONLY = {
    "tests/robustness/AllocationShim.cpp",
    "tests/robustness/ShimAnnouncement.cpp",
}
# Projects of their own, built against the installed package (scripts/package-test.sh).
OWN_PROJECTS = ("tests/find-package/", "tests/shared-consumer/")
MACOS = ["-U__linux__", "-U__linux", "-Ulinux", "-U__gnu_linux__", "-D__APPLE__", "-D__MACH__"]

# The probes of the declarations, compiled with the flags of PROBE_FLAGS_OF. Code that macOS
# compiles: the stat fields and file flags of macOS, the O_SEARCH branch of the seam's
# platform implementation (whose definitions the probe takes in, so that it sees the value
# the branch chose), and ENOTSUP and EOPNOTSUPP as two numbers.
PROBE_FLAGS_OF = "yel/file/SystemPosix.cpp"
PROBE_HEADERS = """#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "yel/file/Platform.h"
"""
ACCEPTED_PROBE = """
#include "yel/file/SystemPosix.cpp"

static_assert(yel::platform::cSearchOnly == O_SEARCH, "directories are opened with O_SEARCH");
static_assert(ENOTSUP != EOPNOTSUPP, "ENOTSUP and EOPNOTSUPP are two errors");
int Probe(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return -1;
    }
    const long long times = status.st_birthtimespec.tv_sec + status.st_mtimespec.tv_nsec + status.st_mtime +
                            status.st_ctime + status.st_atime + status.st_birthtime;
    return fchflags(fd, status.st_flags | UF_HIDDEN | UF_NODUMP) + static_cast<int>(times % 2);
}
"""
# What only Linux has, and the one call of macOS that a check must not make, each of which
# must fail the compile on its own.
REJECTED_PROBES = {
    "pipe2": "int Probe(int* fds) { return pipe2(fds, O_CLOEXEC); }",
    "getresuid": "int Probe(uid_t* r, uid_t* e, uid_t* s) { return getresuid(r, e, s); }",
    "st_mtim": "long Probe(const struct stat& s) { return s.st_mtim.tv_nsec; }",
    "st_ctim": "long Probe(const struct stat& s) { return s.st_ctim.tv_nsec; }",
    "st_atim": "long Probe(const struct stat& s) { return s.st_atim.tv_nsec; }",
    "O_PATH": "int Probe() { return O_PATH; }",
    "fallocate": "int Probe(int fd) { return fallocate(fd, 0, 0, 1); }",
    "mbr_uuid_to_id (an id that the system may have made up)":
        "#include <membership.h>\nint Probe(const uuid_t u, uid_t* id, int* type) { return mbr_uuid_to_id(u, id, type); }",
}


def fail(message):
    print("lint-macos: " + message, file=sys.stderr)
    sys.exit(1)


def tracked_sources():
    listed = subprocess.run(["git", "-C", SOURCE_DIR, "ls-files", "-z", "--", "*.cpp", "*.c"],
                            check=True, capture_output=True, text=True).stdout.split("\0")
    return sorted(name for name in listed if name.startswith(FOLDERS) and not name.startswith(OWN_PROJECTS) and name not in LINUX_ONLY)


def compile_commands(build_dirs):
    """The folder, arguments and source of each source's compile, by its path relative to the
    source folder; the first database that lists a source gives it."""
    commands = {}
    for build_dir in build_dirs:
        database = os.path.join(build_dir, "compile_commands.json")
        if not os.path.isfile(database):
            fail("no compile database in %s (configure it with its preset)" % build_dir)
        with open(database, encoding="utf-8") as listing:
            entries = json.load(listing)
        for entry in entries:
            source = os.path.join(entry["directory"], entry["file"])
            path = os.path.relpath(source, SOURCE_DIR)
            arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            commands.setdefault(path, (entry["directory"], arguments, source))
    return commands


def syntax_check(compilers, directory, arguments, source, replacement=None):
    """The compile's flags without its output, for a syntax-only run with macOS's branches,
    by clang or clang++ as the source is C or C++; of `replacement` in place of `source` when
    given."""
    flags = []
    skip = False
    for argument in arguments[1:]:
        if skip:
            skip = False
        elif argument == "-o":
            skip = True
        elif argument == source and replacement is not None:
            flags.append(replacement)
        elif argument != "-c":
            flags.append(argument)
    compiler = compilers[os.path.splitext(source)[1]]
    command = [compiler, "-fsyntax-only", "-Werror"] + MACOS + ["-isystem", DECLARATIONS] + flags
    result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def probe_declarations(compilers, command):
    """Fails unless the accepted probe compiles and every rejected one does not."""
    with tempfile.TemporaryDirectory() as folder:
        def compiles(name, body):
            path = os.path.join(folder, name + ".cpp")
            with open(path, "w", encoding="utf-8") as probe:
                probe.write(PROBE_HEADERS + body + "\n")
            return syntax_check(compilers, *command, replacement=path)

        status, output = compiles("accepted", ACCEPTED_PROBE)
        if status != 0:
            sys.stderr.write(output)
            fail("the declarations refuse code that macOS compiles")
        wrongly = [name for index, (name, body) in enumerate(sorted(REJECTED_PROBES.items()))
                   if compiles("rejected%d" % index, body)[0] == 0]
        if wrongly:
            fail("the declarations let through what only Linux has: " + ", ".join(wrongly))
    print("lint-macos: the declarations take macOS's stat fields, file flags, O_SEARCH and errors, "
          "and refuse all %d names that must fail" % len(REJECTED_PROBES))


def main():
    if platform.system() == "Darwin":
        print("lint-macos: on macOS the build itself compiles these branches")
        return
    parser = argparse.ArgumentParser(description="Compiles the sources with the macOS branches on.")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2, help="compiles at once")
    parser.add_argument("build_dirs", nargs="*", default=[os.path.join(SOURCE_DIR, "build")])
    options = parser.parse_args()
    build_dirs = [os.path.abspath(build_dir) for build_dir in options.build_dirs]
    compilers = {".cpp": shutil.which("clang++"), ".c": shutil.which("clang")}
    if None in compilers.values():
        fail("clang or clang++ not found (make deps-lint installs them)")
    commands = compile_commands(build_dirs)
    sources = tracked_sources()
    missing = [name for name in sources if name not in commands]
    if missing:
        fail("not in the compile databases of %s: %s" % (" ".join(build_dirs), " ".join(missing)))
    if PROBE_FLAGS_OF not in commands:
        fail("%s, whose flags the probes take, is not in the compile databases" % PROBE_FLAGS_OF)
    probe_declarations(compilers, commands[PROBE_FLAGS_OF])
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        checks = {name: pool.submit(syntax_check, compilers, *commands[name]) for name in sources}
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
