#!/usr/bin/env python3
"""Times whole processes on fresh copies of driver property lists: `cp` of the file (the
floor), `harlowmere update` of it, and a plistlib script making the same insertion. The
three run in turn, in a rotating order, for RUNS rounds; it prints medians, ratios and
peak memory (the children's maximum resident set from wait4), then every goal with its
figure.

usage: update-runs.py RUNS TOOL TIMED_RUN LABEL=FILE...
"""
import os
import shutil
import subprocess
import statistics
import sys
import tempfile

PYTHON = '/usr/bin/python3'
HERE = os.path.dirname(os.path.abspath(__file__))
VALUES = [('ifdVendorID', '0x2B7D'), ('ifdProductID', '0x0101'), ('ifdFriendlyName', 'Bench Reader')]
MIB = 1024 * 1024


def run(timedRun, argv):
    """Seconds of wall time and peak resident bytes of one child, as timed-run measures
    them; a failed command ends the comparison."""
    result = subprocess.run([timedRun] + argv, stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit('failed: %s' % ' '.join(argv))
    seconds, peak = result.stdout.split()
    return float(seconds), int(peak)


def measure(runs, tool, timedRun, source, work):
    target = os.path.join(work, 'Info.plist')
    copy = os.path.join(work, 'copy.plist')
    config = os.path.join(work, 'Harlowmere.cfg')
    with open(config, 'w') as out:
        out.write('FileName=%s\nTree=%s\n' % (target, ':'.join(name for name, _ in VALUES)))
        out.writelines('%s=%s\n' % pair for pair in VALUES)
    def freshCopy():
        # Every command starts from the same state: a new copy of the list whose pages are
        # in the cache, and no copy left from an earlier run.
        shutil.copyfile(source, target)
        if os.path.exists(copy):
            os.unlink(copy)

    cases = {
        'cp': (freshCopy, [shutil.which('cp'), target, copy]),
        'harlowmere': (freshCopy, [tool, 'update', '-config=' + config]),
        'plistlib': (freshCopy,
                     [PYTHON, os.path.join(HERE, 'plistlib-update.py'), target] + ['%s=%s' % p for p in VALUES]),
    }
    order = list(cases)
    times = {name: [] for name in cases}
    peaks = {name: [] for name in cases}
    for round_ in range(runs):
        for name in order[round_ % 3:] + order[:round_ % 3]:
            prepare, argv = cases[name]
            prepare()
            seconds, peak = run(timedRun, argv)
            times[name].append(seconds)
            peaks[name].append(peak)
    return ({name: statistics.median(values) for name, values in times.items()},
            {name: max(values) for name, values in peaks.items()})


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__.strip())
    runs, tool, timedRun = int(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    results = []
    with tempfile.TemporaryDirectory(prefix='harlowmere-update-') as work:
        for argument in sys.argv[4:]:
            label, source = argument.split('=', 1)
            median, peak = measure(runs, tool, timedRun, source, work)
            results.append((label, os.path.getsize(source), median, peak))

    print('medians of %d rounds; ms of wall time, peak resident MiB' % runs)
    print('%-16s %9s %9s %11s %10s %10s %10s %12s' %
          ('list', 'size KiB', 'cp ms', 'harlowm. ms', 'plist. ms', 'ours/cp', 'plist/ours', 'peak MiB'))
    for label, size, median, peak in results:
        print('%-16s %9.0f %9.2f %11.2f %10.2f %9.2fx %9.1fx %12.1f' %
              (label, size / 1024, median['cp'] * 1e3, median['harlowmere'] * 1e3, median['plistlib'] * 1e3,
               median['harlowmere'] / median['cp'], median['plistlib'] / median['harlowmere'],
               peak['harlowmere'] / MIB))

    print('\n%-52s %10s %10s %5s' % ('goal', 'measured', 'limit', 'met'))
    byLabel = {label: (size, median, peak) for label, size, median, peak in results}

    def goal(text, measured, limit, met, unit='x'):
        print('%-52s %9.2f%s %9.2f%s %5s' % (text, measured, unit, limit, unit, 'yes' if met else 'no'))

    if 'real' in byLabel:
        _, median, _ = byLabel['real']
        ratio = median['harlowmere'] / median['cp']
        goal('real list: harlowmere at most 1.0x cp', ratio, 1.0, ratio <= 1.0)
        speedup = median['plistlib'] / median['harlowmere']
        goal('real list: at least 10x faster than plistlib', speedup, 10.0, speedup >= 10.0)
    if '100000 readers' in byLabel:
        size, median, peak = byLabel['100000 readers']
        ratio = median['harlowmere'] / median['cp']
        goal('100000 readers: harlowmere at most 3x cp', ratio, 3.0, ratio <= 3.0)
        limit = (3 * size + 4 * MIB) / MIB
        goal('100000 readers: peak at most 3x size + 4 MiB', peak['harlowmere'] / MIB, limit,
             peak['harlowmere'] / MIB <= limit, ' MiB')
        if '10000 readers' in byLabel:
            smallSize, smallMedian, _ = byLabel['10000 readers']
            growth = median['harlowmere'] / smallMedian['harlowmere']
            goal('10000 to 100000 readers: time grows at most as size', growth, size / smallSize,
                 growth <= size / smallSize)


if __name__ == '__main__':
    main()
