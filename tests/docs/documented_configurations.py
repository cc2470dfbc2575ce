#!/usr/bin/env python3
"""Runs every configuration that the README and the manual page show.

Usage: documented_configurations.py HARLOWMERE SOURCE_DIR

Each configuration (an ```ini block of README.md, an .EX block of docs/harlowmere.1 that
starts with FileName=) is run as written, but for its FileName, which names a copy of
examples/Info.plist in a temporary folder: the first run must add the reader, the second
must find it there.
"""
import os
import re
import subprocess
import sys
import tempfile


def readme_configurations(text):
    return re.findall(r"^```ini\n(.*?)^```$", text, re.M | re.S)


def manual_configurations(text):
    blocks = re.findall(r"^\.EX\n(.*?)^\.EE$", text, re.M | re.S)
    # A FileName alone is shown as the change to the configuration before it.
    return [block.replace("\\-", "-") for block in blocks if block.startswith("FileName=") and "\nTree=" in block]


def check(tool, name, configuration, example_list):
    with tempfile.TemporaryDirectory() as work:
        listing = os.path.join(work, "Info.plist")
        with open(listing, "wb") as copy:
            copy.write(example_list)
        config = os.path.join(work, "reader.cfg")
        with open(config, "w") as out:
            file_name = "FileName=" + listing.replace("#", "##")
            out.write(re.sub(r"^FileName=.*$", lambda _: file_name, configuration, flags=re.M))
        failures = []
        for expected in ("Data updated, size: ", "Already updated"):
            run = subprocess.run([tool, "update", "-v", "-config=" + config], capture_output=True, text=True)
            last = run.stdout.splitlines()[-1] if run.stdout else ""
            if run.returncode != 0 or not last.startswith(expected):
                failures.append(f"{name}: expected '{expected}...', status {run.returncode}:\n{run.stdout}{run.stderr}")
        return failures


def main():
    tool, source = sys.argv[1], sys.argv[2]
    with open(os.path.join(source, "examples", "Info.plist"), "rb") as example:
        example_list = example.read()
    documents = [("README.md", readme_configurations), ("docs/harlowmere.1", manual_configurations)]
    failures, count = [], 0
    for document, extract in documents:
        with open(os.path.join(source, document)) as text:
            configurations = extract(text.read())
        if not configurations:
            failures.append(f"{document}: no configuration found")
        for number, configuration in enumerate(configurations, 1):
            failures += check(tool, f"{document}, configuration {number}", configuration, example_list)
            count += 1
    for failure in failures:
        print(failure)
    print(f"{count} documented configurations run, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
