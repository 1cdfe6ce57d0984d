#!/usr/bin/env python3
"""Checks the C and C++ lines a change touches against .clang-format.

    format_check.py [--root DIR] [--base REV]   the lines the change touches
    format_check.py [--root DIR] --measure      how many of the tree's lines
                                                clang-format would change

A change is what the checked-out commit and the plain commits before it
bring (REV...HEAD with --base REV): back along the first parents to the
last merge, whose first parent is the base (on the integrator's merge,
the whole branch it merged; after it, every commit pushed on top, not only
the last one), or to the first commit of the clone. CI runs on a fresh
clone of the commit it checks, so the history is the one record there of
what came before. On a branch of its own beside a local
main, the change is what the branch brings over main (main...HEAD), so a
merge of main into the branch holds only the branch's own lines to the
style, not main's. Only the lines the change adds or
rewrites are held to the style (clang-format's --lines), so a file touched
for one line is not reformatted whole, and the tree is never reformatted
wholesale. A commit without a parent in the clone (a shallow clone) is said
and passes: there is nothing to compare with.

Exit status: 0 when every touched line keeps the style, 1 when some do not
(each named with its file and line, and the form clang-format gives it), 2
on bad usage or without clang-format.
"""

import argparse
import concurrent.futures
import difflib
import os
import re
import shutil
import subprocess
import sys

SUFFIXES = ('.h', '.hh', '.hpp', '.c', '.cc', '.cpp', '.cxx', '.inl', '.inc', '.ipp', '.m', '.mm')
# Debian's clang-format 14 is the one the style was measured with.
CLANG_FORMATS = ('clang-format-14', 'clang-format')


def clang_format():
    for name in CLANG_FORMATS:
        if shutil.which(name):
            return name
    return None


def git(root, *arguments):
    return subprocess.run(['git', '-C', root] + list(arguments), capture_output=True, text=True)


def formatted(tool, root, path, text, lines=None):
    arguments = [tool, '--style=file', '--assume-filename=' + os.path.join(root, path)]
    arguments += ['--lines=%d:%d' % span for span in lines or ()]
    return subprocess.run(arguments, input=text, capture_output=True, text=True, cwd=root, check=True).stdout


def changed_lines(before, after):
    """The lines of before that differ in after, counted once each."""
    matcher = difflib.SequenceMatcher(None, before, after, autojunk=False)
    return sum(i2 - i1 for tag, i1, i2, _, _ in matcher.get_opcodes() if tag in ('replace', 'delete'))


def measure(root, tool):
    files = [p for p in git(root, 'ls-files').stdout.split() if p.endswith(SUFFIXES)]

    def one(path):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        return len(text.splitlines()), changed_lines(text.splitlines(), formatted(tool, root, path, text).splitlines())

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        counts = list(pool.map(one, files))
    total = sum(c[0] for c in counts)
    changed = sum(c[1] for c in counts)
    print('%d of %d lines in %d files would change (%.2f%%)' % (changed, total, len(files), 100.0 * changed / max(total, 1)))
    return 0


def touched(root, base):
    """{file: [(first, last) line spans the change adds or rewrites]}."""
    # From where the change left its base (base...HEAD): what the base gained
    # since is not the change's.
    diff = git(root, 'diff', '--unified=0', '--no-color', '--diff-filter=AMR', base + '...HEAD', '--', *['*' + s for s in SUFFIXES])
    spans = {}
    path = None
    for line in diff.stdout.splitlines():
        if line.startswith('+++ '):
            path = line[6:] if line.startswith('+++ b/') else None
        elif line.startswith('@@') and path is not None:
            match = re.match(r'@@ -\S+ \+(\d+)(?:,(\d+))? @@', line)
            first, count = int(match.group(1)), int(match.group(2) or '1')
            if count:
                spans.setdefault(path, []).append((first, first + count - 1))
    return spans


def check(root, tool, base):
    spans = touched(root, base)
    findings = []
    for path, lines in sorted(spans.items()):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            text = f.read()
        before = text.splitlines()
        after = formatted(tool, root, path, text, lines).splitlines()
        matcher = difflib.SequenceMatcher(None, before, after, autojunk=False)
        for tag, i1, i2, j1, j2 in matcher.get_opcodes():
            if tag != 'equal':
                shown = ' / '.join(after[j1:j2]).strip() or '(removed)'
                findings.append('%s:%d: not in the house style; clang-format writes: %s' % (path, i1 + 1, shown[:200]))
    for finding in findings:
        print(finding)
    print('%d files touched, %d lines not in the house style (.clang-format; the change: %s...HEAD)'
          % (len(spans), len(findings), base))
    return 1 if findings else 0


# How far back the plain commits before HEAD are followed to the last merge.
HISTORY_LIMIT = 500


def default_base(root):
    branch = git(root, 'rev-parse', '--abbrev-ref', 'HEAD').stdout.strip()
    if branch not in ('main', 'HEAD') and git(root, 'rev-parse', '--verify', '--quiet', 'refs/heads/main').returncode == 0:
        return 'main'
    # A push may bring several commits; the clone does not say where it
    # began, but a push lands on an integrator's merge or on plain commits
    # after one: so back along the first parents to the last merge.
    walked = git(root, 'rev-list', '--first-parent', '--parents', '-n', str(HISTORY_LIMIT), 'HEAD').stdout.splitlines()
    for line in walked:
        commit, *parents = line.split()
        if len(parents) >= 2:
            return parents[0]
        if not parents:
            # The first commit of the clone: its own lines have nothing
            # before them to be compared with.
            return commit if commit != walked[0].split()[0] else 'HEAD^1'
    return walked[-1].split()[0] if walked else 'HEAD^1'


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    parser.add_argument('--base', help='the commit the change is measured from (default: main on another branch, else the first parent of HEAD)')
    parser.add_argument('--measure', action='store_true', help="count the tree's lines clang-format would change")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    tool = clang_format()
    if tool is None:
        print('format_check.py: no clang-format (Tools/install-deps.sh installs it)', file=sys.stderr)
        return 2
    if args.measure:
        return measure(root, tool)
    base = args.base or default_base(root)
    if git(root, 'rev-parse', '--verify', '--quiet', base + '^{commit}').returncode != 0:
        print('no %s in this clone: no change to check' % base)
        return 0
    return check(root, tool, base)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
