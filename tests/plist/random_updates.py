#!/usr/bin/env python3
"""Random updates of random driver lists through the built tool, checked with plistlib.

Every run builds a list in the driver's layout (scalar keys, comments, the reader arrays
ifdVendorID, ifdProductID and ifdFriendlyName, other arrays) and a configuration whose
values mix plain text with '&', references, '<', ']]>' and non-ASCII text, now and then a
value the list cannot carry or a name listed twice. Often the values are entries of the
list as it writes them, of one reader or of several, so that lookalikes are common.
"Already updated" must be true of the list as plistlib reads it (one index holds every
value) and must be the answer wherever one index holds every value as written. An accepted
update must leave a list that parses where its input did, equal to the input except that
each named array gained the configured value, its references resolved, at index 0. A
refused one must leave the list byte for byte.

    random_updates.py HARLOWMERE [RUNS [SEED]]
"""

import os
import plistlib
import random
import re
import subprocess
import sys
import tempfile

READER_ARRAYS = ["ifdVendorID", "ifdProductID", "ifdFriendlyName"]
ENTITIES = {"amp": "&", "lt": "<", "gt": ">", "quot": '"', "apos": "'"}
REFERENCE = re.compile(r"&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9a-fA-F]+);")

# Pieces of values: plain words, the characters XML must escape, references well-formed
# and not, and text beyond ASCII.
PIECES = ["Reader", "0x1A2B", "Sample", "&", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
          "&#233;", "&#xE9;", "&#x1F600;", "&#0;", "&#X41;", "&#xD800;", "&#;", "&amp",
          "<", ">", "]]>", "]]", "'", '"', "\u00e9", "\u20ac", "\U0001F600", "\u00fc\u00df",
          "#", "=", "\t"]
# Pieces that make a value the list cannot carry.
BAD_PIECES = [b"\x01", b"\x1b[1m", b"\xff\xfe", b"\xc0\xaf", b"\xed\xa0\x80", b"\xef\xbf\xbf"]


def is_xml_char(code):
    return (code in (0x9, 0xA, 0xD) or 0x20 <= code <= 0xD7FF or 0xE000 <= code <= 0xFFFD
            or 0x10000 <= code <= 0x10FFFF)


def resolved(value):
    """The text a parser reads from the entry the tool writes for `value`."""
    def resolve(match):
        name = match.group(1)
        if name in ENTITIES:
            return ENTITIES[name]
        code = int(name[2:], 16) if name.startswith("#x") else int(name[1:])
        return chr(code) if is_xml_char(code) else match.group(0)
    return REFERENCE.sub(resolve, value)


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Generator:
    def __init__(self, seed):
        self.random = random.Random(seed)

    def value(self):
        words = [self.random.choice(PIECES) for _ in range(self.random.randint(1, 4))]
        return " ".join(words).strip()

    def entry_text(self):
        return xml_text(self.value()) if self.random.random() < 0.5 else "0x%04X" % self.random.randrange(65536)

    def list_text(self, counts):
        """A list in the driver's layout whose reader arrays hold `counts` entries."""
        lines = []
        # Now and then a list without declaration, which XML reads as UTF-8.
        if self.random.random() < 0.9:
            lines += ['<?xml version="1.0" encoding="UTF-8"?>',
                      '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                      '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">']
        lines += ['<plist version="1.0">', "<dict>"]
        for key in ["CFBundleExecutable", "ifdCapabilities", "ifdLogLevel"]:
            if self.random.random() < 0.7:
                lines += ["\t<key>%s</key>" % key, "\t<string>%s</string>" % self.entry_text()]
            if self.random.random() < 0.3:
                lines += ["", "\t<!-- Possible values for %s -->" % key, ""]
        if self.random.random() < 0.3:
            lines += ["\t<key>CFBundleSupportedPlatforms</key>", "\t<array/>"]
        for name, count in zip(READER_ARRAYS, counts):
            if self.random.random() < 0.3:
                lines.append("\t<!-- %s: one entry per reader -->" % name)
            lines += ["\t<key>%s</key>" % name, "\t<array>"]
            lines += ["\t\t<string>%s</string>" % self.entry_text() for _ in range(count)]
            lines += ["\t</array>", ""]
        lines += ["\t<key>Copyright</key>", "\t<string>%s</string>" % self.entry_text(), "</dict>", "</plist>", ""]
        return "\n".join(lines).encode("utf-8")

    def configuration(self, written):
        """The names of Tree, their values as bytes, and whether one cannot be carried.
        `written` holds each reader array's entries as the list writes them."""
        names = self.random.sample(READER_ARRAYS, self.random.randint(1, 3))
        if self.random.random() < 0.7:
            names.sort(key=READER_ARRAYS.index)
        values = {}
        # One reader of the list, entries of several, or new values.
        draw = self.random.random()
        reader = self.random.randrange(min(len(written[name]) for name in names))
        for name in names:
            if draw < 0.3:
                values[name] = written[name][reader]
            elif draw < 0.6:
                values[name] = self.random.choice(written[name])
            else:
                values[name] = self.value().encode("utf-8")
                if self.random.random() < 0.05:
                    values[name] += self.random.choice(BAD_PIECES) + b"x"
        refused = any(not is_carried(value) for value in values.values())
        if self.random.random() < 0.05:
            names.insert(self.random.randint(0, len(names)), self.random.choice(names))
        return names, values, refused


def is_carried(value):
    try:
        text = value.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return not any((ord(c) < 0x20 and c != "\t") or c in "\ufffe\uffff" for c in text)


def written_entries(text, name):
    """The entries of the array of `name` as the list writes them, between their tags."""
    array = text[text.index(b"<key>%s</key>" % name.encode()):]
    array = array[:array.index(b"</array>")]
    return re.findall(rb"<string>(.*?)</string>", array)


def registered(arrays, names, wanted):
    """Whether one index holds, in every array of `names`, the entry wanted for that name."""
    shortest = min(len(arrays[name]) for name in names)
    return any(all(arrays[name][index] == wanted[name] for name in names) for index in range(shortest))


def config_text(names, values):
    lines = [b"FileName=Info.plist", b"Tree=" + ":".join(names).encode()]
    lines += [name.encode() + b"=" + value.replace(b"#", b"##") for name, value in values.items()]
    return b"\n".join(lines) + b"\n"


def check(condition, message, where):
    if not condition:
        sys.exit("%s\n%s" % (message, where))


def main():
    tool = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else random.randrange(1 << 32)
    generator = Generator(seed)
    outcomes = {}
    with tempfile.TemporaryDirectory(prefix="harlowmere-plist-") as directory:
        list_path = os.path.join(directory, "Info.plist")
        before = None
        for run in range(runs):
            # Half the runs go on with the list the previous run left.
            if before is None or generator.random.random() < 0.5:
                counts = [generator.random.randint(1, 4)] * 3
                if generator.random.random() < 0.1:
                    counts[generator.random.randrange(3)] += 1
                before = generator.list_text(counts)
            written = {name: written_entries(before, name) for name in READER_ARRAYS}
            names, values, refused = generator.configuration(written)
            config = config_text(names, values)
            with open(list_path, "wb") as stream:
                stream.write(before)
            with open(os.path.join(directory, "Harlowmere.cfg"), "wb") as stream:
                stream.write(config)
            result = subprocess.run([tool, "update", "-v"], cwd=directory, capture_output=True)
            with open(list_path, "rb") as stream:
                after = stream.read()
            where = "run %d (seed %d) with configuration\n%r\non list\n%s" % (run, seed, config, before.decode())
            parsed = plistlib.loads(before)
            counts = [len(parsed[name]) for name in names]

            twice = next((name for index, name in enumerate(names) if name in names[index + 1:]), None)
            if twice is not None:
                check(result.returncode == 99 and result.stdout.endswith(
                    b"Error: Tree names the array of %s twice\n" % twice.encode()),
                    "a name listed twice is refused: %r" % result.stdout, where)
                check(after == before, "a refused update leaves the list alone", where)
                outcomes["refused"] = outcomes.get("refused", 0) + 1
                continue
            if registered(written, names, values):
                check(result.returncode == 0 and result.stdout.endswith(b"\nAlready updated\n"),
                      "a reader one index holds is already updated: %r" % result.stdout, where)
            if refused:
                check(result.returncode == 99 and b"is not valid XML text" in result.stdout,
                      "a value the list cannot carry is refused: %r" % result.stdout, where)
                check(after == before, "a refused update leaves the list alone", where)
                outcomes["refused"] = outcomes.get("refused", 0) + 1
                continue
            check(result.returncode == 0, "the update succeeds: %r" % result.stdout, where)
            if result.stdout.endswith(b"\nAlready updated\n"):
                check(after == before, "an updated list is left alone", where)
                wanted = {name: resolved(values[name].decode("utf-8")) for name in names}
                check(registered(parsed, names, wanted), "an updated list holds the reader at one index", where)
                outcomes["already updated"] = outcomes.get("already updated", 0) + 1
                continue
            expected = dict(parsed)
            for name in names:
                expected[name] = [resolved(values[name].decode("utf-8"))] + expected[name]
            try:
                parsed_after = plistlib.loads(after)
            except Exception as error:
                check(False, "the updated list parses (%s):\n%s" % (error, after.decode("utf-8", "replace")), where)
            check(parsed_after == expected,
                  "each named array gains its value at index 0:\n%s" % after.decode(), where)
            warning = "" if len(set(counts)) == 1 else "Warning: the arrays of Tree hold %s and %s entries\n" % (
                ", ".join(map(str, counts[:-1])), counts[-1])
            check(result.stderr.decode() == warning, "the warning names unequal arrays: %r" % result.stderr, where)
            outcomes["updated"] = outcomes.get("updated", 0) + 1
            before = after
    print("runs: %d (seed %d): %s" % (runs, seed, ", ".join("%d %s" % (n, o) for o, n in sorted(outcomes.items()))))


if __name__ == "__main__":
    main()
