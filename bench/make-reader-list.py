#!/usr/bin/env python3
"""Writes a driver property list with READERS supported readers.

Without --from, in the layout of the real one: a few scalar keys, then the parallel arrays
ifdVendorID, ifdProductID and ifdFriendlyName, one <string> per reader on its own line
indented by two tabs, each value its own.

With --from INFO_PLIST, that list with its three arrays' entries repeated, in their order and
as written, until each array holds READERS, so that the result has the real list's values,
their repeats and their escapes, and stays a property list whose arrays are of equal length;
every byte outside the arrays' entries is kept.

usage: make-reader-list.py [--from INFO_PLIST] READERS OUTPUT
"""
import argparse
import plistlib
import re
import sys

ARRAYS = ('ifdVendorID', 'ifdProductID', 'ifdFriendlyName')
# One entry of an array with the white space before it, as the driver's build writes them.
ENTRY = re.compile(rb'\s*(?:<string>[^<]*</string>|<string/>)')


def synthetic(readers):
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
        '<plist version="1.0">',
        '<dict>',
        '\t<key>CFBundleName</key>',
        '\t<string>CCIDCLASSDRIVER</string>',
        '\t<key>ifdCapabilities</key>',
        '\t<string>0x00000000</string>',
        '',
    ]

    def array(key, value_of):
        lines.append('\t<key>%s</key>' % key)
        lines.append('\t<array>')
        lines.extend('\t\t<string>%s</string>' % value_of(n) for n in range(readers))
        lines.append('\t</array>')
        lines.append('')

    array('ifdVendorID', lambda n: '0x%04X' % (0x1000 + n // 16 % 0xE000))
    array('ifdProductID', lambda n: '0x%04X' % (n * 7919 % 0x10000))
    array('ifdFriendlyName', lambda n: 'Vendor %04d Smart Card Reader Model %05d' % (n // 16, n))
    lines.append('\t<key>Copyright</key>')
    lines.append('\t<string>Generated for benchmarks.</string>')
    lines.append('</dict>')
    lines.append('</plist>')
    return ('\n'.join(lines) + '\n').encode('utf-8')


def repeated(path, readers):
    with open(path, 'rb') as source:
        text = source.read()
    counts = set()
    for name in ARRAYS:
        opening = re.search(rb'<key>%s</key>\s*<array>' % re.escape(name.encode()), text)
        if opening is None:
            sys.exit('make-reader-list.py: %s has no array %s' % (path, name))
        closing = text.find(b'</array>', opening.end())
        if closing < 0:
            sys.exit('make-reader-list.py: the array %s of %s is not closed' % (name, path))
        body = text[opening.end():closing]
        entries = []
        position = 0
        while True:
            entry = ENTRY.match(body, position)
            if entry is None:
                break
            entries.append(entry.group())
            position = entry.end()
        if not entries or body[position:].strip():
            sys.exit('make-reader-list.py: the array %s of %s is not a plain list of strings' % (name, path))
        counts.add(len(entries))
        grown = b''.join(entries[n % len(entries)] for n in range(readers))
        text = text[:opening.end()] + grown + body[position:] + text[closing:]
    if len(counts) != 1:
        sys.exit('make-reader-list.py: the arrays of %s differ in length' % path)
    return text


def main():
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[-1][len('usage: '):])
    parser.add_argument('--from', dest='source', metavar='INFO_PLIST')
    parser.add_argument('readers', type=int)
    parser.add_argument('output')
    arguments = parser.parse_args()
    text = (repeated(arguments.source, arguments.readers) if arguments.source
            else synthetic(arguments.readers))
    # What the bench times must be a list the tool accepts: a property list whose arrays
    # all hold one entry per reader.
    lengths = [len(plistlib.loads(text)[name]) for name in ARRAYS]
    if lengths != [arguments.readers] * len(ARRAYS):
        sys.exit('make-reader-list.py: the arrays came out with %s entries' % lengths)
    with open(arguments.output, 'wb') as out:
        out.write(text)


if __name__ == '__main__':
    main()
