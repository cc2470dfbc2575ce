#!/usr/bin/env python3
"""Times whole processes on fresh copies of driver property lists: the floor (update-floor,
the least durable crash-safe update) and `harlowmere update`, as root (by rename, in a folder
of root's, so under the lock directory and the rules of what root trusts) and as an ordinary
user (by rename, and rewritten in place on the list given a second hard link), each held
against the floor run by the same user; and `cp` of the file and a plistlib script making the
same insertion, as the ordinary user. Started as root, the ordinary user is nobody; started
by anyone else, that user, and root's runs are skipped. All run in turn, in an order shuffled
afresh for each of RUNS rounds, each on a pristine copy of the list, synced to disk and with
its pages in the cache.

Before the rounds each update runs once with -v and must answer "Data updated" and write the
floor's bytes, and every timed update must leave a list of that size, by the path its case is
meant to take: a timing of an error or of "Already updated" would mean nothing.

It prints medians, the median of the per-round ratios to the floor with their spread (the
middle half of the rounds), peak memory (the children's maximum resident set from wait4),
then every goal with its figure.

usage: update-runs.py RUNS TOOL TIMED_RUN FLOOR LABEL=FILE...
"""
import collections
import os
import pwd
import random
import shutil
import subprocess
import statistics
import sys
import tempfile

PYTHON = '/usr/bin/python3'
HERE = os.path.dirname(os.path.abspath(__file__))
VALUES = [('ifdVendorID', '0x2B7D'), ('ifdProductID', '0x0101'), ('ifdFriendlyName', 'Bench Reader')]
PAIRS = ['%s=%s' % pair for pair in VALUES]
MIB = 1024 * 1024
AS_ROOT = os.geteuid() == 0
SKIPPED = 'skipped: not run as root'


class Runner:
    """Who runs a group of cases, with a folder of theirs holding the list's copy and the
    configuration, owned by them and writable by no one else, as root's rules ask of both.
    ids is the (user, group) the children switch to, or None for the bench's own user."""

    def __init__(self, name, folder, ids=None):
        self.name = name
        self.ids = ids
        self.target = os.path.join(folder, 'Info.plist')
        self.link = os.path.join(folder, 'second-name.plist')
        self.copy = os.path.join(folder, 'copy.plist')
        self.config = os.path.join(folder, 'Harlowmere.cfg')
        os.mkdir(folder)
        os.chmod(folder, 0o755)
        with open(self.config, 'w') as out:
            out.write('FileName=%s\nTree=%s\n' % (self.target, ':'.join(key for key, _ in VALUES)))
            out.writelines('%s=%s\n' % pair for pair in VALUES)
        os.chmod(self.config, 0o644)
        self.own(self.config)
        self.own(folder)

    def own(self, path):
        if self.ids:
            os.chown(path, *self.ids)

    def run(self, argv, **options):
        if self.ids:
            options.update(user=self.ids[0], group=self.ids[1], extra_groups=[])
        return subprocess.run(argv, text=True, **options)

    def fresh(self, source):
        """A new copy of the list whose pages are in the cache, the runner's, with nothing
        left from an earlier run; returns its inode."""
        for stale in (self.target, self.copy, self.link):
            if os.path.lexists(stale):
                os.unlink(stale)
        shutil.copyfile(source, self.target)
        os.chmod(self.target, 0o644)
        self.own(self.target)
        return os.stat(self.target).st_ino

    def linked(self, source):
        """A fresh copy given a second hard link, which an ordinary user's update keeps by
        rewriting the list in place."""
        inode = self.fresh(source)
        os.link(self.target, self.link)
        return inode


# A command timed in each round: who runs it, how its list is prepared, and how an update
# must have written the list (by 'rename' or 'in place'; None for the runs not checked).
Case = collections.namedtuple('Case', 'runner prepare argv writes')
# The updates of the tool, each with the floor it is held against and how the tables name it.
UPDATES = [('root', 'root floor', 'by rename'), ('ours', 'floor', 'by rename'), ('in place', 'floor', 'in place')]
TOOL_CASES = {name for name, _, _ in UPDATES}


def cases_for(programs, root, user):
    tool, floor, script = programs['tool'], programs['floor'], programs['script']

    def update(runner):
        return [tool, 'update', '-config=' + runner.config]

    cases = {}
    if root:
        cases['root floor'] = Case(root, root.fresh, [floor, root.target] + PAIRS, 'rename')
        cases['root'] = Case(root, root.fresh, update(root), 'rename')
    cases['floor'] = Case(user, user.fresh, [floor, user.target] + PAIRS, 'rename')
    cases['ours'] = Case(user, user.fresh, update(user), 'rename')
    cases['in place'] = Case(user, user.linked, update(user), 'in place')
    cases['cp'] = Case(user, user.fresh, [shutil.which('cp'), user.target, user.copy], None)
    cases['plistlib'] = Case(user, user.fresh, [PYTHON, script, user.target] + PAIRS, None)
    return cases


def written(case, label, inode, size):
    """Ends the comparison unless the case left a list of the expected size, written by the
    path the case is meant to take."""
    status = os.stat(case.runner.target)
    replaced = status.st_ino != inode
    if status.st_size != size or replaced != (case.writes == 'rename'):
        sys.exit('update-runs.py: %s on the %s list left %d bytes %s, where %d bytes %s were expected' %
                 (' '.join(case.argv), label, status.st_size, 'by rename' if replaced else 'in place',
                  size, case.writes))


def expected_size(cases, label, source):
    """Runs each update once, untimed: the floor's output is the reference, and the tool must
    answer "Data updated", warn of nothing and write the same bytes. Returns their size."""
    reference = None
    for name, case in cases.items():
        if case.writes is None:
            continue
        tool = name in TOOL_CASES
        case.prepare(source)
        argv = case.argv[:2] + ['-v'] + case.argv[2:] if tool else case.argv
        result = case.runner.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        answer = (result.stdout.splitlines() or [''])[-1]
        if result.returncode != 0 or result.stderr or (tool and not answer.startswith('Data updated')):
            sys.exit('update-runs.py: %s on the %s list, as %s: status %d, answer "%s"\n%s' %
                     (' '.join(argv), label, case.runner.name, result.returncode, answer, result.stderr))
        with open(case.runner.target, 'rb') as out:
            content = out.read()
        if reference is None:
            reference = content
        elif content != reference:
            sys.exit('update-runs.py: %s on the %s list, as %s, wrote other bytes than the floor' %
                     (' '.join(argv), label, case.runner.name))
    return len(reference)


def quartiles(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 4], ordered[(3 * len(ordered)) // 4]


def measure(runs, timedRun, cases, label, source):
    size = expected_size(cases, label, source)
    order = list(cases)
    # A run right after the plistlib script's is slower by up to a third: in a fixed cycle one
    # case would always pay that, so each round takes its own order, the same in every bench run.
    shuffler = random.Random(len(order))
    times = {name: [] for name in cases}
    peaks = {name: [] for name in cases}
    for _ in range(runs):
        shuffler.shuffle(order)
        for name in order:
            case = cases[name]
            inode = case.prepare(source)
            # The run before may have left writes in flight (the plistlib script's rewrite in
            # place, cp's copy) that a sync of this run would wait for; and a list long in
            # place has its pages in the cache and clean.
            os.sync()
            result = case.runner.run([timedRun] + case.argv, stdout=subprocess.PIPE)
            if result.returncode != 0:
                sys.exit('update-runs.py: a timed run of %s on the %s list, as %s, failed (its message '
                         'is above)' % (' '.join(case.argv), label, case.runner.name))
            if case.writes:
                written(case, label, inode, size)
            seconds, peak = result.stdout.split()
            times[name].append(float(seconds))
            peaks[name].append(int(peak))
    ratios = {name: [ours / floor for ours, floor in zip(times[name], times[reference])]
              for name, reference, _ in UPDATES if name in cases}
    return ({name: statistics.median(values) for name, values in times.items()},
            {name: (statistics.median(values), quartiles(values)) for name, values in ratios.items()},
            {name: max(values) for name, values in peaks.items()})


def print_tables(runs, results, userName):
    print('medians of %d rounds; ms of wall time; ratio: median of the per-round ratios to the floor run by the '
          'same user [middle half of the rounds]' % runs)
    row = '%-17s %8s %-8s %8s %8s %8s %8s %9s %21s %21s'
    print(row % ('list', 'size KiB', 'runs as', 'floor ms', 'ours ms', 'in place', 'cp ms', 'plist ms',
                 'ours/floor', 'in place/floor'))

    def ms(median, name):
        return '%.2f' % (median[name] * 1e3) if name in median else '-'

    def shown(ratio, name):
        if name not in ratio:
            return '-'
        middle, (low, high) = ratio[name]
        return '%5.2fx [%5.2f-%5.2f]' % (middle, low, high)

    for label, size, median, ratio, _ in results:
        kib = '%.0f' % (size / 1024)
        if 'root' in median:
            print(row % (label, kib, 'root', ms(median, 'root floor'), ms(median, 'root'), '-', '-', '-',
                         shown(ratio, 'root'), '-'))
        else:
            print('%-17s %8s %-8s %s' % (label, kib, 'root', SKIPPED))
        print(row % (label, kib, userName, ms(median, 'floor'), ms(median, 'ours'), ms(median, 'in place'),
                     ms(median, 'cp'), ms(median, 'plistlib'), shown(ratio, 'ours'), shown(ratio, 'in place')))

    print('\npeak resident MiB')
    row = '%-17s %8s %-8s %8s %8s %8s'
    print(row % ('list', 'size MiB', 'runs as', 'floor', 'ours', 'in place'))

    def mib(peak, name):
        return '%.1f' % (peak[name] / MIB) if name in peak else '-'

    for label, size, _, _, peak in results:
        if 'root' in peak:
            print(row % (label, '%.1f' % (size / MIB), 'root', mib(peak, 'root floor'), mib(peak, 'root'), '-'))
        else:
            print('%-17s %8.1f %-8s %s' % (label, size / MIB, 'root', SKIPPED))
        print(row % (label, '%.1f' % (size / MIB), userName, mib(peak, 'floor'), mib(peak, 'ours'),
                     mib(peak, 'in place')))


def print_goals(results, userName):
    row = '%-74s %12s %12s %5s'
    print('\n' + row % ('goal', 'measured', 'limit', 'met'))
    byLabel = {label: (size, median, ratio, peak) for label, size, median, ratio, peak in results}

    def who(name, path):
        return 'as %s %s' % ('root' if name == 'root' else userName, path)

    def goal(text, measured, limit, unit='x', atLeast=False):
        if measured is None:
            print('%-74s %s' % (text, SKIPPED))
            return
        met = measured >= limit if atLeast else measured <= limit
        print(row % (text, '%.2f%s' % (measured, unit), '%.2f%s' % (limit, unit), 'yes' if met else 'no'))

    def each_update(label, text, measured, limit, unit='x'):
        _, median, _, _ = byLabel[label]
        for name, _, path in UPDATES:
            goal(text % who(name, path), measured(name) if name in median else None, limit, unit)

    if 'real' in byLabel:
        _, median, ratio, _ = byLabel['real']
        each_update('real', 'real list, %s: at most 1.1x the floor', lambda name: ratio[name][0], 1.1)
        goal('real list: at least 10x faster than plistlib', median['plistlib'] / median['ours'], 10.0,
             atLeast=True)
    for family in ('readers', 'from real'):
        small, large = '10000 ' + family, '100000 ' + family
        if large not in byLabel:
            continue
        size, median, ratio, peak = byLabel[large]
        each_update(large, large + ', %s: at most 1.05x the floor', lambda name: ratio[name][0], 1.05)
        limit = (1.3 * size + 4 * MIB) / MIB
        each_update(large, large + ', %s: peak at most 1.3x size + 4 MiB', lambda name: peak[name] / MIB, limit,
                    ' MiB')
        if small in byLabel:
            smallSize, smallMedian, _, _ = byLabel[small]
            each_update(large, '10000 to ' + large + ', %s: time grows at most as size',
                        lambda name: median[name] / smallMedian[name], size / smallSize)


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__.strip())
    runs = int(sys.argv[1])
    if AS_ROOT:
        nobody = pwd.getpwnam('nobody')
        ordinary = (nobody.pw_uid, nobody.pw_gid)
    else:
        ordinary = None
    userName = pwd.getpwuid(ordinary[0] if ordinary else os.geteuid()).pw_name
    results = []
    # The programs go to a folder of the bench's own below /tmp (a private TMPDIR or the
    # checkout may be out of the ordinary user's reach); in it each runner has a folder of
    # its own for the list's copies.
    with tempfile.TemporaryDirectory(prefix='harlowmere-update-', dir='/tmp' if AS_ROOT else None) as work:
        os.chmod(work, 0o755)
        tool, timedRun, floor, script = (shutil.copy2(path, work) for path in
                                         sys.argv[2:5] + [os.path.join(HERE, 'plistlib-update.py')])
        programs = {'tool': tool, 'floor': floor, 'script': script}
        root = Runner('root', os.path.join(work, 'root')) if AS_ROOT else None
        user = Runner(userName, os.path.join(work, 'user'), ordinary)
        cases = cases_for(programs, root, user)
        for argument in sys.argv[5:]:
            label, source = argument.split('=', 1)
            median, ratio, peak = measure(runs, timedRun, cases, label, source)
            results.append((label, os.path.getsize(source), median, ratio, peak))
    print_tables(runs, results, userName)
    print_goals(results, userName)


if __name__ == '__main__':
    main()
