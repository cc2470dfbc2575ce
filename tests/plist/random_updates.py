#!/usr/bin/env python3
"""Random updates of random driver lists through the built tool, checked with plistlib.

Every run builds a list in the driver's layout (scalar keys, comments, the reader arrays
ifdVendorID, ifdProductID and ifdFriendlyName in any order, other arrays), now and then
with what a parser reads and a plain text search may not: entries written <string/>,
<string />, <string >, other elements (<integer>, <true/>, a nested array or dictionary),
a commented-out entry, also at the top of an array, a key that stands twice or again in a
nested dictionary, CRLF line ends. The configuration's values mix plain text with '&',
references, '<', ']]>', non-ASCII text and the names of the arrays, now and then a value
the list cannot carry or a name listed twice. Often the values are entries of the list as
it writes them, of one reader or of several, so that lookalikes are common.

What a run must give follows from the list as a parser reads it (expat, with the byte
offsets of its elements) and the documented order of the refusals: an array named twice,
then Already updated exactly where one index holds every value as written, then a value the
list cannot carry, then the first array that cannot take a new first entry (a key that
stands twice, a first entry that is not a <string>), then a value that would make a name
first occur inside it, before its own array. "Already updated" must also be true of the
list as plistlib reads it. An accepted update must leave a list that parses, equal to the
input except that each named array gained the configured value, its references resolved,
at index 0, that warns where the arrays held unequal numbers of entries, and that a second
run finds updated. A refused one must leave the list byte for byte.

    random_updates.py HARLOWMERE [RUNS [SEED]] [--keep-going] [--against=OTHER [--list]]

--keep-going counts the runs that break a rule instead of stopping at the first.
--against runs a second build on every input as well and counts where the two differ, by
the kind of difference (--list prints each one).
"""

import collections
import os
import plistlib
import random
import re
import subprocess
import sys
import tempfile
import xml.parsers.expat

READER_ARRAYS = ["ifdVendorID", "ifdProductID", "ifdFriendlyName"]
ENTITIES = {"amp": "&", "lt": "<", "gt": ">", "quot": '"', "apos": "'"}
REFERENCE = re.compile(r"&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9a-fA-F]+);")

# Pieces of values: plain words, the characters XML must escape, references well-formed
# and not, text beyond ASCII, DEL, and the names of the arrays.
PIECES = ["Reader", "0x1A2B", "Sample", "&", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
          "&#233;", "&#xE9;", "&#x1F600;", "&#0;", "&#X41;", "&#xD800;", "&#;", "&amp",
          "<", ">", "]]>", "]]", "'", '"', "\u00e9", "\u20ac", "\U0001F600", "\u00fc\u00df",
          "#", "=", "\t", "\x7f"]
# Pieces that make a value the list cannot carry.
BAD_PIECES = [b"\x01", b"\x1b[1m", b"\xff\xfe", b"\xc0\xaf", b"\xed\xa0\x80", b"\xef\xbf\xbf"]
# Entries a parser counts that are not written <string>…</string>.
OTHER_ENTRIES = ["<string/>", "<string />", "<string >%s</string>", "<string>%s</string >", "<integer>7</integer>",
                 "<true/>", "<array><string>%s</string></array>", "<dict><key>k</key><string>%s</string></dict>"]


def is_xml_char(code):
    return (code in (0x9, 0xA, 0xD) or 0x20 <= code <= 0xD7FF or 0xE000 <= code <= 0xFFFD
            or 0x10000 <= code <= 0x10FFFF)


def reference_kept(match):
    name = match.group(1)
    if name in ENTITIES:
        return True
    return is_xml_char(int(name[2:], 16) if name.startswith("#x") else int(name[1:]))


def resolved(value):
    """The text a parser reads from the entry the tool writes for `value`."""
    def resolve(match):
        name = match.group(1)
        if name in ENTITIES:
            return ENTITIES[name]
        return chr(int(name[2:], 16) if name.startswith("#x") else int(name[1:])) if reference_kept(match) \
            else match.group(0)
    return REFERENCE.sub(resolve, value)


def escaped(value):
    """The entry's text the tool writes for `value`: a well-formed reference stays, every
    other '&' and every '<' is escaped, and the '>' of "]]>"."""
    out = []
    at = 0
    while at < len(value):
        match = REFERENCE.match(value, at)
        if match and reference_kept(match):
            out.append(match.group(0))
            at = match.end()
            continue
        c = value[at]
        out.append("&amp;" if c == "&" else "&lt;" if c == "<" else
                   "&gt;" if c == ">" and value[max(0, at - 2):at] == "]]" else c)
        at += 1
    return "".join(out)


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Generator:
    def __init__(self, seed):
        self.random = random.Random(seed)

    def chance(self, probability):
        return self.random.random() < probability

    def value(self, names=()):
        """A value of one to four pieces; with `names`, now and then one of them."""
        pieces = PIECES + list(names) if self.chance(0.15) else PIECES
        return " ".join(self.random.choice(pieces) for _ in range(self.random.randint(1, 4))).strip()

    def entry_text(self):
        return xml_text(self.value()) if self.chance(0.5) else "0x%04X" % self.random.randrange(65536)

    def array_lines(self, name, count):
        """The lines of an array of `count` entries, now and then with entries a parser
        counts that are not written <string>…</string>, and commented-out ones."""
        lines = []
        if self.chance(0.02):
            lines.append("\t\t<!-- <string>%s</string> -->" % self.entry_text())
        for index in range(count):
            if self.chance(0.05):
                lines.append("\t\t<!-- <string>%s</string> -->" % self.entry_text())
            entry = "<string>%s</string>" % self.entry_text()
            if self.chance(0.02 if index == 0 else 0.08):
                entry = self.random.choice(OTHER_ENTRIES).replace("%s", self.entry_text())
            lines.append("\t\t" + entry)
        return ["\t<key>%s</key>" % name, "\t<array>"] + lines + ["\t</array>", ""]

    def list_text(self, counts):
        """A list in the driver's layout whose reader arrays hold `counts` entries."""
        lines = []
        # Now and then a list without declaration, which XML reads as UTF-8.
        if self.chance(0.9):
            lines += ['<?xml version="1.0" encoding="UTF-8"?>',
                      '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                      '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">']
        lines += ['<plist version="1.0">', "<dict>"]
        for key in ["CFBundleExecutable", "ifdCapabilities", "ifdLogLevel"]:
            if self.chance(0.7):
                lines += ["\t<key>%s</key>" % key, "\t<string>%s</string>" % self.entry_text()]
            if self.chance(0.3):
                lines += ["", "\t<!-- Possible values for %s -->" % key, ""]
        if self.chance(0.3):
            lines += ["\t<key>CFBundleSupportedPlatforms</key>", "\t<array/>"]
        order = list(zip(READER_ARRAYS, counts))
        if self.chance(0.3):
            self.random.shuffle(order)
        # A second array under a reader key, standing alone or in a nested dictionary,
        # before or after the first.
        twice = self.random.choice(READER_ARRAYS) if self.chance(0.06) else None
        nested = self.chance(0.5)
        arrays = []
        for name, count in order:
            array = []
            if self.chance(0.3):
                array.append("\t<!-- %s: one entry per reader -->" % name)
            arrays.append(array + self.array_lines(name, count))
        if twice is not None:
            again = self.array_lines(twice, self.random.randint(1, 2))
            if nested:
                again = ["\t<key>ifdReaderOptions</key>", "\t<dict>"] + again + ["\t</dict>"]
            arrays.insert(self.random.randint(0, len(arrays)), again)
        for array in arrays:
            lines += array
        lines += ["\t<key>Copyright</key>", "\t<string>%s</string>" % self.entry_text(), "</dict>", "</plist>", ""]
        return ("\r\n" if self.chance(0.1) else "\n").join(lines).encode("utf-8")

    def configuration(self, written):
        """The names of Tree and their values as bytes. `written` holds each reader array's
        <string> entries as the list writes them."""
        names = self.random.sample(READER_ARRAYS, self.random.randint(1, 3))
        if self.chance(0.7):
            names.sort(key=READER_ARRAYS.index)
        values = {}
        # One reader of the list, entries of several, or new values.
        draw = self.random.random()
        strings = {name: [entry for entry in written.get(name, []) if entry is not None] or [b"x"] for name in names}
        reader = self.random.randrange(min(len(strings[name]) for name in names))
        for name in names:
            if draw < 0.3:
                values[name] = strings[name][reader]
            elif draw < 0.6:
                values[name] = self.random.choice(strings[name])
            else:
                values[name] = self.value(READER_ARRAYS).encode("utf-8")
                if self.chance(0.05):
                    values[name] += self.random.choice(BAD_PIECES) + b"x"
        if self.chance(0.05):
            names.insert(self.random.randint(0, len(names)), self.random.choice(names))
        return names, values


def is_carried(value):
    try:
        text = value.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return not any((ord(c) < 0x20 and c != "\t") or c in "\ufffe\uffff" for c in text)


class ListReading:
    """The list as expat reads it, with the byte offsets the update works on: how often each
    text stands as a key, at any depth, and for each key of the top dictionary whose value
    is an array (the last, as plistlib takes it) that array's entries as written: the text of
    a <string> element, None for any other element; where its first entry begins, and whether
    an entry is written otherwise than <string>…</string>."""

    def __init__(self, text):
        self.text = text
        self.key_count = collections.Counter()
        self.arrays = {}
        self.first_entry = {}
        self.array_start = {}
        self.key_at = {}
        self.odd_entries = set()
        # (element, offset behind its start tag, written empty, reader array it opens)
        stack = []
        # The text of the last key of the top dictionary, and where its tag begins.
        pending_key = [None, None]
        parser = xml.parsers.expat.ParserCreate()

        def start(name, attributes):
            at = parser.CurrentByteIndex
            end = text.index(b">", at) + 1
            parent_array = stack[-1][3] if stack else None
            if parent_array is not None:
                if not self.arrays[parent_array]:
                    self.first_entry[parent_array] = at
                if text[at:end] != b"<string>":
                    self.odd_entries.add(parent_array)
                self.arrays[parent_array].append(b"" if name == "string" else None)
            opens = None
            if len(stack) == 2 and stack[1][0] == "dict" and name != "key":
                if name == "array" and pending_key[0] is not None:
                    opens = pending_key[0]
                    self.arrays[opens] = []
                    self.array_start[opens] = end
                    self.key_at[opens] = pending_key[1]
                    self.first_entry.pop(opens, None)
                pending_key[0] = None
            if name == "key" and len(stack) == 2:
                pending_key[1] = at
            stack.append((name, end, text[at:end].endswith(b"/>"), opens))

        def end(name):
            at = parser.CurrentByteIndex
            element = stack.pop()
            written = b"" if element[2] else text[element[1]:at]
            if name == "key":
                self.key_count[written] += 1
                if len(stack) == 2:
                    pending_key[0] = written.decode("utf-8", "replace")
            parent_array = stack[-1][3] if stack else None
            if parent_array is not None and name == "string":
                self.arrays[parent_array][-1] = written
                if not element[2] and text[at:at + 9] != b"</string>":
                    self.odd_entries.add(parent_array)

        parser.StartElementHandler = start
        parser.EndElementHandler = end
        parser.Parse(text, True)

    def takes_first_entry(self, name):
        """Whether the array of `name` can take a new first entry where the name first
        occurs: it begins with an entry written "<string>", no commented-out one stands
        before it, and the name does not first occur in an entry before its key (where an
        earlier update of other arrays put it)."""
        if not self.arrays.get(name):
            return False
        first = self.first_entry[name]
        mention = self.text.find(name.encode())
        key = self.key_at[name]
        return (self.text[first:first + 8] == b"<string>" and b"<string>" not in self.text[self.array_start[name]:first]
                and b"<string>" not in self.text[mention:key] and b"</array>" not in self.text[mention:key])


def registered(arrays, names, wanted):
    """Whether one index holds, in every array of `names`, an entry wanted for that name."""
    shortest = min(len(arrays[name]) for name in names)
    return any(all(arrays[name][index] in wanted[name] for name in names) for index in range(shortest))


def hidden_name(text, reading, names, values):
    """The (value, name) where the value, put in front of its array, would make the name
    first occur inside it, before the name's own array; None where no name moves."""
    places = sorted((reading.first_entry[name], name) for name in set(names))
    insertions = [(place, b"<string>" + escaped(values[name].decode("utf-8")).encode("utf-8") + b"</string>\n\t\t",
                   name) for place, name in places]
    updated = b""
    last = 0
    starts = []
    for place, insertion, name in insertions:
        updated += text[last:place]
        starts.append((len(updated), name))
        updated += insertion
        last = place
    updated += text[last:]
    for name in names:
        old = text.find(name.encode())
        new = updated.find(name.encode())
        shift = sum(len(insertion) for place, insertion, _ in insertions if place <= old)
        if new != old + shift:
            blamed = [value for start, value in starts if start < new + len(name)] or [starts[0][1]]
            return blamed[-1], name
    return None


def expected_outcome(reading, names, values):
    """What the run must print last, by the documented order of the refusals; "registered"
    and "updated" for the two successes."""
    twice = next((name for index, name in enumerate(names) if name in names[index + 1:]), None)
    refusal = None
    for name in names:
        if reading.key_count[name.encode()] > 1:
            refusal = "Error: The list has more than one array named %s" % name
            break
        if not reading.takes_first_entry(name):
            refusal = "Error: <string>[x] not found"
            break
    if refusal is None and twice is not None:
        return "Error: Tree names the array of %s twice" % twice
    if refusal is None:
        wanted = {name: {values[name], escaped(values[name].decode("utf-8", "surrogateescape")).encode(
            "utf-8", "surrogateescape")} for name in names}
        if registered(reading.arrays, names, wanted):
            return "registered"
    invalid = next((name for name in names if not is_carried(values[name])), None)
    if invalid is not None:
        return "Error: Value of %s is not valid XML text" % invalid
    if refusal is not None:
        return refusal
    hidden = hidden_name(reading.text, reading, names, values)
    if hidden is not None:
        return "Error: Value of %s would hide the array of %s" % hidden
    return "updated"


def config_text(names, values):
    lines = [b"FileName=Info.plist", b"Tree=" + ":".join(names).encode()]
    lines += [name.encode() + b"=" + value.replace(b"#", b"##") for name, value in values.items()]
    return b"\n".join(lines) + b"\n"


def run_tool(tool, directory, before, config):
    with open(os.path.join(directory, "Info.plist"), "wb") as stream:
        stream.write(before)
    with open(os.path.join(directory, "Harlowmere.cfg"), "wb") as stream:
        stream.write(config)
    result = subprocess.run([tool, "update", "-v"], cwd=directory, capture_output=True)
    with open(os.path.join(directory, "Info.plist"), "rb") as stream:
        return result, stream.read()


def outcome_of(result):
    lines = result.stdout.decode("utf-8", "replace").splitlines()
    last = lines[-1] if lines else ""
    return "updated" if last.startswith("Data updated") else "registered" if last == "Already updated" else last


def check_run(tool, directory, reading, names, values, result, before, after):
    """The rules this run broke, in words."""
    broken = []
    expected = expected_outcome(reading, names, values)
    outcome = outcome_of(result)
    if outcome != expected:
        broken.append("expected %s, got %s (status %d)" % (expected, outcome, result.returncode))
    if outcome.startswith("Error:"):
        if result.returncode != 99 or after != before:
            broken.append("a refused update leaves the list alone, with status 99")
        return broken
    if result.returncode != 0:
        broken.append("the run succeeds: %r" % result.stdout)
        return broken
    parsed = plistlib.loads(before)
    wanted = {name: resolved(values[name].decode("utf-8")) for name in names}
    if outcome == "registered":
        if after != before:
            broken.append("an updated list is left alone")
        if not registered(parsed, names, {name: [wanted[name]] for name in names}):
            broken.append("an updated list holds the reader at one index as plistlib reads it")
        return broken
    expected_list = dict(parsed)
    for name in set(names):
        expected_list[name] = [wanted[name]] + expected_list[name]
    try:
        if plistlib.loads(after) != expected_list:
            broken.append("each named array gains its value at index 0")
    except Exception as error:
        broken.append("the updated list parses (%s)" % error)
    counts = [len(parsed[name]) for name in names]
    warning = "" if len(set(counts)) == 1 else "Warning: the arrays of Tree hold %s and %s entries\n" % (
        ", ".join(map(str, counts[:-1])), counts[-1])
    if result.stderr.decode() != warning:
        broken.append("the warning names unequal arrays: %r" % result.stderr)
    again, kept = run_tool(tool, directory, after, config_text(names, values))
    if outcome_of(again) != "registered" or kept != after:
        broken.append("a second run finds the list updated: %s" % outcome_of(again))
    return broken


def difference_kind(reading, names, result, other):
    """Which change of the rules a difference between two builds comes from."""
    new, old = outcome_of(result), outcome_of(other)
    if new == old and result.stdout == other.stdout and result.stderr != other.stderr:
        without_reason = b"".join(line for line in result.stderr.splitlines(True) if not line.startswith(b"Reason: "))
        if without_reason == other.stderr:
            return "the cause on a Reason line"
    if "more than one array named" in new:
        return "one array per name (%s before)" % old
    if "would hide the array" in new:
        return "a value that would hide a name (%s before)" % old
    if new == "Error: <string>[x] not found" and any(not reading.takes_first_entry(name) for name in names):
        return "no success where an array's first entry is not a <string> (%s before)" % old
    if any(name in reading.odd_entries for name in names):
        return "entries counted as a parser counts them (%s before, %s now)" % (old, new)
    return "not explained (%s before, %s now)" % (old, new)


def main():
    flags = [argument for argument in sys.argv[1:] if argument.startswith("--")]
    arguments = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
    tool = os.path.abspath(arguments[0])
    against = [flag[len("--against="):] for flag in flags if flag.startswith("--against=")]
    other_tool = os.path.abspath(against[0]) if against else None
    runs = int(arguments[1]) if len(arguments) > 1 else 3000
    seed = int(arguments[2]) if len(arguments) > 2 else random.randrange(1 << 32)
    keep_going = "--keep-going" in flags or other_tool is not None
    generator = Generator(seed)
    outcomes = collections.Counter()
    failures = collections.Counter()
    differences = collections.Counter()
    failed_runs = 0
    with tempfile.TemporaryDirectory(prefix="harlowmere-plist-") as directory:
        own = os.path.join(directory, "this")
        theirs = os.path.join(directory, "other")
        os.mkdir(own)
        os.mkdir(theirs)
        before = None
        for run in range(runs):
            # Half the runs go on with the list the previous run left.
            if before is None or generator.chance(0.5):
                counts = [generator.random.randint(1, 4)] * 3
                if generator.chance(0.1):
                    counts[generator.random.randrange(3)] += 1
                before = generator.list_text(counts)
            reading = ListReading(before)
            names, values = generator.configuration(
                {name: [entry for entry in reading.arrays.get(name, [])] for name in READER_ARRAYS})
            config = config_text(names, values)
            result, after = run_tool(tool, own, before, config)
            where = "run %d (seed %d) with configuration\n%r\non list\n%s" % (
                run, seed, config, before.decode("utf-8", "replace"))
            broken = check_run(tool, own, reading, names, values, result, before, after)
            if broken:
                failed_runs += 1
                failures.update(broken)
                if not keep_going:
                    sys.exit("%s\n%s\n%r" % ("\n".join(broken), where, result.stdout))
            if other_tool is not None:
                other, other_after = run_tool(other_tool, theirs, before, config)
                if (other.returncode, other.stdout, other.stderr, other_after) != (
                        result.returncode, result.stdout, result.stderr, after):
                    kind = difference_kind(reading, names, result, other)
                    differences[kind] += 1
                    if "--list" in flags:
                        print("run %d: %s" % (run, kind))
            outcomes[outcome_of(result)] += 1
            if outcome_of(result) == "updated":
                before = after
    print("runs: %d (seed %d): %s" % (runs, seed, ", ".join("%d %s" % (n, o) for o, n in sorted(outcomes.items()))))
    if keep_going:
        print("runs that broke a rule: %d" % failed_runs)
        for rule, count in failures.most_common():
            print("  %5d  %s" % (count, rule))
    if other_tool is not None:
        print("runs where the two builds differ: %d" % sum(differences.values()))
        for kind, count in differences.most_common():
            print("  %5d  %s" % (count, kind))
    if failed_runs:
        sys.exit(1)


if __name__ == "__main__":
    main()
