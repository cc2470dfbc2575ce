#!/usr/bin/env python3
"""Times whole processes on fresh copies of driver property lists: the floor (update-floor,
the least durable crash-safe update), `harlowmere update` by rename and rewritten in place
(the list given a second hard link), `cp` of the file, and a plistlib script making the
same insertion. All run in turn, in a rotating order, for RUNS rounds, unprivileged (as
nobody when started as root), each on a pristine copy of the list. It prints medians, the
median of the per-round ratios to the floor with their spread (the middle half of the
rounds), peak memory (the children's maximum resident set from wait4), then every goal
with its figure.

usage: update-runs.py RUNS TOOL TIMED_RUN FLOOR LABEL=FILE...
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
# Who runs the children when the benchmark is started as root: the goals are for the
# unprivileged update, and root's update never rewrites in place.
NOBODY = 65534
UNPRIVILEGED = {'user': NOBODY, 'group': NOBODY, 'extra_groups': []} if os.geteuid() == 0 else {}


def run(timedRun, argv):
    """Seconds of wall time and peak resident bytes of one child, as timed-run measures
    them; a failed command ends the comparison."""
    result = subprocess.run([timedRun] + argv, stdout=subprocess.PIPE, text=True, **UNPRIVILEGED)
    if result.returncode != 0:
        sys.exit('failed: %s' % ' '.join(argv))
    seconds, peak = result.stdout.split()
    return float(seconds), int(peak)


def quartiles(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 4], ordered[(3 * len(ordered)) // 4]


def measure(runs, tool, timedRun, floor, script, source, work):
    target = os.path.join(work, 'Info.plist')
    copy = os.path.join(work, 'copy.plist')
    link = os.path.join(work, 'second-name.plist')
    config = os.path.join(work, 'Harlowmere.cfg')
    with open(config, 'w') as out:
        out.write('FileName=%s\nTree=%s\n' % (target, ':'.join(name for name, _ in VALUES)))
        out.writelines('%s=%s\n' % pair for pair in VALUES)

    def freshCopy():
        # Every command starts from the same state: a new copy of the list whose pages are
        # in the cache, owned by whoever runs the command, and nothing left from an earlier run.
        for stale in (target, copy, link):
            if os.path.lexists(stale):
                os.unlink(stale)
        shutil.copyfile(source, target)
        if UNPRIVILEGED:
            os.chown(target, NOBODY, NOBODY)

    def linkedCopy():
        freshCopy()
        os.link(target, link)

    update = [tool, 'update', '-config=' + config]
    cases = {
        'floor': (freshCopy, [floor, target] + ['%s=%s' % pair for pair in VALUES]),
        'harlowmere': (freshCopy, update),
        'in place': (linkedCopy, update),
        'cp': (freshCopy, [shutil.which('cp'), target, copy]),
        'plistlib': (freshCopy,
                     [PYTHON, script, target] + ['%s=%s' % p for p in VALUES]),
    }
    order = list(cases)
    times = {name: [] for name in cases}
    peaks = {name: [] for name in cases}
    for round_ in range(runs):
        shift = round_ % len(order)
        for name in order[shift:] + order[:shift]:
            prepare, argv = cases[name]
            prepare()
            seconds, peak = run(timedRun, argv)
            times[name].append(seconds)
            peaks[name].append(peak)
    ratios = {name: [ours / floor_ for ours, floor_ in zip(times[name], times['floor'])]
              for name in ('harlowmere', 'in place')}
    return ({name: statistics.median(values) for name, values in times.items()},
            {name: (statistics.median(values), quartiles(values)) for name, values in ratios.items()},
            {name: max(values) for name, values in peaks.items()})


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__.strip())
    runs = int(sys.argv[1])
    results = []
    # The unprivileged user may reach neither the checkout nor a private TMPDIR: the
    # programs and the lists' copies go to a folder below /tmp of its own.
    with tempfile.TemporaryDirectory(prefix='harlowmere-update-', dir='/tmp' if UNPRIVILEGED else None) as work:
        tool, timedRun, floor, script = (shutil.copy2(path, work) for path in
                                         sys.argv[2:5] + [os.path.join(HERE, 'plistlib-update.py')])
        if UNPRIVILEGED:
            os.chmod(work, 0o755)
            os.chown(work, NOBODY, NOBODY)
        for argument in sys.argv[5:]:
            label, source = argument.split('=', 1)
            median, ratio, peak = measure(runs, tool, timedRun, floor, script, source, work)
            results.append((label, os.path.getsize(source), median, ratio, peak))

    print('medians of %d rounds; ms of wall time; ratio: median of the per-round ratios to the floor '
          '[middle half of the rounds]' % runs)
    print('%-15s %8s %8s %8s %8s %8s %9s %21s %21s' %
          ('list', 'size KiB', 'floor ms', 'ours ms', 'in place', 'cp ms', 'plist ms', 'ours/floor',
           'in place/floor'))
    for label, size, median, ratio, _ in results:
        def shown(name):
            middle, (low, high) = ratio[name]
            return '%5.2fx [%5.2f-%5.2f]' % (middle, low, high)
        print('%-15s %8.0f %8.2f %8.2f %8.2f %8.2f %9.2f %21s %21s' %
              (label, size / 1024, median['floor'] * 1e3, median['harlowmere'] * 1e3, median['in place'] * 1e3,
               median['cp'] * 1e3, median['plistlib'] * 1e3, shown('harlowmere'), shown('in place')))
    print('\npeak resident MiB')
    print('%-15s %8s %8s %8s %8s' % ('list', 'size MiB', 'floor', 'ours', 'in place'))
    for label, size, _, _, peak in results:
        print('%-15s %8.1f %8.1f %8.1f %8.1f' %
              (label, size / MIB, peak['floor'] / MIB, peak['harlowmere'] / MIB, peak['in place'] / MIB))

    print('\n%-56s %10s %10s %5s' % ('goal', 'measured', 'limit', 'met'))
    byLabel = {label: (size, median, ratio, peak) for label, size, median, ratio, peak in results}

    def goal(text, measured, limit, met, unit='x'):
        print('%-56s %9.2f%s %9.2f%s %5s' % (text, measured, unit, limit, unit, 'yes' if met else 'no'))

    if 'real' in byLabel:
        _, median, ratio, _ = byLabel['real']
        goal('real list: harlowmere at most 1.1x the floor', ratio['harlowmere'][0], 1.1,
             ratio['harlowmere'][0] <= 1.1)
        speedup = median['plistlib'] / median['harlowmere']
        goal('real list: at least 10x faster than plistlib', speedup, 10.0, speedup >= 10.0)
    if '100000 readers' in byLabel:
        size, median, ratio, peak = byLabel['100000 readers']
        goal('100000 readers: harlowmere at most 1.0x the floor', ratio['harlowmere'][0], 1.0,
             ratio['harlowmere'][0] <= 1.0)
        limit = (1.3 * size + 4 * MIB) / MIB
        for name, shown in (('harlowmere', 'by rename'), ('in place', 'in place')):
            goal('100000 readers: peak %s at most 1.3x size + 4 MiB' % shown, peak[name] / MIB, limit,
                 peak[name] / MIB <= limit, ' MiB')
        if '10000 readers' in byLabel:
            smallSize, smallMedian, _, _ = byLabel['10000 readers']
            growth = median['harlowmere'] / smallMedian['harlowmere']
            goal('10000 to 100000 readers: time grows at most as size', growth, size / smallSize,
                 growth <= size / smallSize)


if __name__ == '__main__':
    main()
