#!/usr/bin/env python3
"""Writes a driver property list with READERS supported readers, in the layout of the real
one: a few scalar keys, then the parallel arrays ifdVendorID, ifdProductID and
ifdFriendlyName, one <string> per reader on its own line indented by two tabs.

usage: make-reader-list.py READERS OUTPUT
"""
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    readers = int(sys.argv[1])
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
    with open(sys.argv[2], 'w', encoding='utf-8', newline='\n') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
