#!/usr/bin/env python3
"""Lists every CTest entry a run skipped and every test that skipped, with
their reasons, and fails on any skip that is not by design in this build.

The test entry (cmake/TestMain.cpp) and a test process that steps aside
under the thread checker (cmake/ThreadCheckerStepAside.cpp) append a line
per skip to the file QUARN_SKIP_LOG names: the CTest entry that ran it
(QUARN_TEST_ENTRY, which every entry sets), a tab, what skipped
("<executable>:<Suite.Test>", or the executable), a tab, the reason.
CTest's own results (ctest --output-junit) say which entries it counted as
skipped; an entry it skipped that wrote no line is listed too, and is not
by design: nothing says why it did not run. by-design.txt beside this file
holds the reasons a test may skip for, and in which builds.

    skips.py LOG [--ctest-results JUNIT] [--build-tree DIR | --build KIND]
                 [--by-design FILE]

Exit status 0 when every skip is by design (or none happened), 1 otherwise.
"""

import argparse
import collections
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))

# The builds make knows, by the option that makes each (CMakeCache.txt).
BUILDS = ("plain", "sanitize", "tsan", "fuzz")
BUILD_OPTIONS = (("QUARN_TSAN", "tsan"), ("QUARN_SANITIZE", "sanitize"), ("QUARN_FUZZ", "fuzz"))

Pattern = collections.namedtuple("Pattern", "kind builds regex")
Skip = collections.namedtuple("Skip", "entry what reason")


def read_by_design(path):
    """[Pattern] in the file's order. A kind's line is "[kind]", or
    "[kind] in BUILD ..." for patterns that hold only in those builds."""
    patterns = []
    kind, builds = "by design", None
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            header = re.fullmatch(r"\[(.+)\](?: in ((?:\w+ ?)+))?", line)
            if header:
                kind = header.group(1)
                builds = tuple(header.group(2).split()) if header.group(2) else None
                unknown = [b for b in builds or () if b not in BUILDS]
                if unknown:
                    raise SystemExit(f"{path}:{number}: no build is called {', '.join(unknown)} "
                                     f"(the builds: {', '.join(BUILDS)})")
                continue
            patterns.append(Pattern(kind, builds, re.compile(line)))
    return patterns


def build_of(tree):
    """The build a build tree was configured as, from its CMakeCache.txt."""
    options = {}
    try:
        with open(os.path.join(tree, "CMakeCache.txt"), encoding="utf-8", errors="replace") as cache:
            for line in cache:
                match = re.match(r"(QUARN_\w+):BOOL=(.*)", line.strip())
                if match:
                    options[match.group(1)] = match.group(2).upper() in ("ON", "1", "TRUE", "YES")
    except OSError:
        pass
    for option, build in BUILD_OPTIONS:
        if options.get(option):
            return build
    return "plain"


def read_log(path):
    """[Skip] in the order written; a missing log is a run that skipped nothing."""
    if not os.path.exists(path):
        return []
    skips = []
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            if not line:
                continue
            fields = line.split("\t", 2)
            while len(fields) < 3:
                fields.insert(0, "")
            entry, what, reason = fields
            skips.append(Skip(entry, what, reason.strip() or "no reason given"))
    return skips


def read_ctest_results(path):
    """The entries CTest counted as skipped, from its JUnit file: a skip is
    a test it did not run because the test said so (SKIP_RETURN_CODE,
    SKIP_REGULAR_EXPRESSION), not one it could not start."""
    skipped = []
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        mark = case.find("skipped")
        if case.get("status") == "notrun" and mark is not None and mark.get("message", "").startswith("SKIP_"):
            skipped.append(case.get("name"))
    return sorted(skipped)


def kind_of(reason, patterns, build):
    """The kind of skip the reason is by design in this build, or None."""
    for pattern in patterns:
        if pattern.regex.match(reason) and (pattern.builds is None or build in pattern.builds):
            return pattern.kind
    return None


def report(skips, patterns, out, build="plain", skipped_entries=None):
    """Writes the list; True when every skip is by design in this build.
    skipped_entries: the entries CTest skipped (None: CTest's view unknown)."""
    by_entry = collections.OrderedDict()
    for entry in skipped_entries or []:
        by_entry[entry] = []
    for skip in sorted(set(skips)):
        by_entry.setdefault(skip.entry, []).append(skip)
    judged = []
    for entry, entry_skips in by_entry.items():
        if not entry_skips:
            entry_skips = [Skip(entry, "", "skipped, and nothing said why")]
        for skip in entry_skips:
            judged.append((entry, skip, kind_of(skip.reason, patterns, build)))
    unexpected = [j for j in judged if j[2] is None]
    tests = [j for j in judged if j[1].what]
    whole = "" if skipped_entries is None else f"CTest skipped {len(skipped_entries)} entries; "
    print(f"Skipped tests ({build} build): {whole}{len(tests)} tests or processes skipped, "
          f"{len(unexpected)} skips not by design", file=out)
    indent = "  " if skipped_entries is None else "    "
    for entry in by_entry:
        if skipped_entries is not None:
            state = "skipped" if entry in skipped_entries else "ran, and some of its tests skipped"
            print(f"  {entry or '(run outside CTest)'}: {state}", file=out)
        for skip, kind in ((skip, kind) for judged_entry, skip, kind in judged if judged_entry == entry):
            mark = f"by design ({kind})" if kind is not None else "NOT BY DESIGN"
            print(f"{indent}{skip.what or skip.entry}: {skip.reason} [{mark}]", file=out)
    if unexpected:
        print(f"A test skipped for a reason that is not by design in the {build} build "
              "(Tools/TestSkips/by-design.txt): it did not run. Give it what it lacked "
              "(a process of its own, a state reset).", file=out)
    return not unexpected


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("log")
    parser.add_argument("--ctest-results", help="CTest's JUnit results of the same run")
    parser.add_argument("--build-tree", help="the build tree the run tested, whose configuration names the build")
    parser.add_argument("--build", choices=BUILDS, help="the build, when no build tree is given")
    parser.add_argument("--by-design", default=os.path.join(HERE, "by-design.txt"))
    args = parser.parse_args(argv)
    build = args.build or (build_of(args.build_tree) if args.build_tree else "plain")
    skipped_entries = None
    if args.ctest_results:
        if not os.path.exists(args.ctest_results):
            print(f"skips.py: no CTest results at {args.ctest_results}", file=sys.stderr)
            return 1
        skipped_entries = read_ctest_results(args.ctest_results)
    ok = report(read_log(args.log), read_by_design(args.by_design), sys.stdout, build, skipped_entries)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
