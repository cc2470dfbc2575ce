#!/usr/bin/env python3
"""What a user would write instead of the tool: reads the property list with plistlib,
puts each value in front of its array and writes the list back in place.

usage: plistlib-update.py FILE NAME=VALUE...
"""
import plistlib
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    path = sys.argv[1]
    with open(path, 'rb') as source:
        readers = plistlib.load(source)
    for assignment in sys.argv[2:]:
        name, value = assignment.split('=', 1)
        readers[name].insert(0, value)
    with open(path, 'wb') as target:
        plistlib.dump(readers, target, sort_keys=False)


if __name__ == '__main__':
    main()
