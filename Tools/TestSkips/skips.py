#!/usr/bin/env python3
"""Lists the tests a run skipped, with their reasons, and fails on any skip
that is not by design.

The test entry (cmake/TestMain.cpp) appends a line per skipped test to the
file QUARN_SKIP_LOG names: "<executable>:<Suite.Test>", a tab, the reason.
by-design.txt beside this file holds the reasons a test may skip for.

    skips.py LOG [--by-design FILE]

Exit status 0 when every skip is by design (or none happened), 1 otherwise.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def read_by_design(path):
    """[(kind, compiled pattern)] in the file's order."""
    patterns = []
    kind = "by design"
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                kind = line[1:-1]
                continue
            patterns.append((kind, re.compile(line)))
    return patterns


def read_log(path):
    """[(test, reason)]; a missing log is a run that skipped nothing."""
    if not os.path.exists(path):
        return []
    skips = []
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            if not line:
                continue
            test, _, reason = line.partition("\t")
            skips.append((test, reason.strip() or "no reason given"))
    return sorted(set(skips))


def kind_of(reason, patterns):
    for kind, pattern in patterns:
        if pattern.match(reason):
            return kind
    return None


def report(skips, patterns, out):
    """Writes the list; True when every skip is by design."""
    unexpected = [(test, reason) for test, reason in skips if kind_of(reason, patterns) is None]
    print(f"Skipped tests: {len(skips)}, {len(unexpected)} of them not by design", file=out)
    for test, reason in skips:
        kind = kind_of(reason, patterns)
        mark = f"by design ({kind})" if kind is not None else "NOT BY DESIGN"
        print(f"  {test}: {reason} [{mark}]", file=out)
    if unexpected:
        print("A test skipped for a reason that is not by design (Tools/TestSkips/by-design.txt): "
              "it did not run. Give it what it lacked (a process of its own, a state reset).", file=out)
    return not unexpected


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("log")
    parser.add_argument("--by-design", default=os.path.join(HERE, "by-design.txt"))
    args = parser.parse_args(argv)
    ok = report(read_log(args.log), read_by_design(args.by_design), sys.stdout)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
