#!/usr/bin/env python3
"""Checks that the code depends on itself one way, as LAYERS.md lays out.

    layer_check.py [--root DIR] [--build BUILD]  the sources and includes of the tree
    layer_check.py [--root DIR] --symbols BUILD  what a build compiled: its
                                                 includes, calls and what runs before main
    layer_check.py [--root DIR] --cycles [BUILD] [--list]
                                                 the circles of files
    layer_check.py [--root DIR] --static-installers BUILD
                                                 no hook installed before main

The layer table, its exceptions and the circles allowed are read from
LAYERS.md at the root, so the table a reader sees is the one the check
enforces. A file belongs to the most specific path of the table that matches
it (tests to their folder's). Every source under the root (build trees left
out) must be in a layer: a file in none would let an include pass through
it unseen. An include may name a file of its own layer or of a layer below;
within a layer whose path has a '<kit>' (External/<kit>/), each matched
folder stands alone and may not include its siblings.

The includes are read as the compiler reads them: lines joined where a
backslash ends one, comments taken for a space (also before the '#'), any
form (quoted, beside the file first; in angle brackets; through a macro the
tree defines, function-like ones too), any suffix, and a name found through
the include folders in the compiler's order (with --build, the build's own,
its generated folder among them). A name that climbs out of its folder to
no file the check finds, or a macro that expands to no plain name, is
refused rather than guessed. Sources are C and C++ files of any usual
suffix, the grammar and scanner rules, the binding tables' header paths,
and every file an include names.

With a build, what the compiler did is the truth the text is held to. The
build's dependency files (what Ninja keeps, or object.d beside an object)
list every file each compile opened; a batched unit's list is split among
its sources at each source's own name, so each source owns the files first
opened after it. Every file a source's compile opened must be one the
includes the check reads lead to from that source: an include the text
cannot show is found that way, whatever its spelling. Every object the
build compiled must be read (built, from this tree, with its dependencies
recorded, a batch of one layer's sources): a check that read less would
pass blind.

Which layer calls which is the linker's to hold: each layer's library is
linked alone against the layers below it (cmake/Layers.cmake), so a name
only a higher layer defines fails that link. What the linker cannot see is
read in the objects of a build (compile_commands.json tells which sources
each object is made from; a batched object is one layer's sources): a name
a lower layer defines that a higher layer defines again (weak, aliased or
twice), which would let the higher layer change what the lower one's
callers run.

What runs before main is read in the objects too: every entry of the
loader's lists (.init_array: a unit's initialisation of its file-scope
objects, a function marked to run first) is followed through the calls of
the build's code; reaching a hook table's function or a registry's entry,
or using a hook table, is refused (a hook installed so runs only if the
linker keeps its file, and in no set order; hooks are installed from the
start-up list, LAYERS.md, Hooks).

The circle check reads who needs whom among the files: a file here is a
header with the sources of its name (tests left out), and it needs another
when it includes the other's header (with a build, as its compiler finds the
names, and what each compile opened held to the includes read). Every
circle of files must be one that LAYERS.md lists under Circles,
with exactly its files, every two files in it that need each other named as
a pair, and the other edges that close it named, each with its reason: with
the pairs and edges named taken away, no circle is left among its files. So
a new circle of any length, a file joining a listed circle, a pair the table
does not name, and a new edge that closes a circle of its own are refused,
and so is a circle spanning two layers. When every include was read
through a build (every object of it read), what the table names must also still be
there: a file that left its circle, a pair or an edge no longer needed is
refused too, so the table only shrinks. --list prints every circle with its
size, and every pair and edge named.

The check is in modules, each with its tests in Tests/: layer_table.py
reads LAYERS.md, layer_text.py the tree's text, layer_objects.py a build's
objects, layer_rules.py holds the rules on the text and on the objects,
layer_circles.py the graph of files and its rules; this file is the
command. Each rule is a function of its own, listed in the order it runs:
TREE_RULES on the tree's text (the default mode), BUILD_RULES on a build
(--symbols; --static-installers runs that rule alone) and CIRCLE_RULES on
the graph of files (--cycles). A new rule is a function added to its list.

Exit status: 0 when everything follows the table, 1 when something does not
(each finding names the file and the line, or the name called), 2 on bad
usage.
"""

import argparse
import bisect
import collections
import fnmatch
import functools
import json
import os
import re
import shlex
import struct
import subprocess
import sys

from layer_table import *  # noqa: F401,F403
from layer_text import *  # noqa: F401,F403
from layer_objects import *  # noqa: F401,F403
from layer_rules import *  # noqa: F401,F403
from layer_circles import *  # noqa: F401,F403


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'),
                        help='the source tree (default: this checkout)')
    parser.add_argument('--symbols', metavar='BUILD_DIR', help="check the calls of a build's objects instead of the includes")
    parser.add_argument('--cycles', metavar='BUILD_DIR', nargs='?', const='',
                        help="check the circles of files: of the includes, and of the build's calls when given")
    parser.add_argument('--build', metavar='BUILD_DIR',
                        help="with the includes: find the names they use as that build's compiler does (its include folders, its generated files)")
    parser.add_argument('--list', action='store_true', help='with --cycles: also list every circle, its size, and the pairs and edges named')
    parser.add_argument('--static-installers', metavar='BUILD_DIR',
                        help="only the rule that nothing run before main (a build's objects) installs a hook or registers anything")
    args = parser.parse_args(argv)
    tree = Tree(args.root)
    table_path = os.path.join(tree.root, 'LAYERS.md')
    if not os.path.isfile(table_path):
        print('layer_check.py: no layer table %s (--root names the source tree)' % os.path.normpath(table_path), file=sys.stderr)
        return 2
    table = read_table(table_path)
    if args.cycles is not None:
        findings, report, summary = check_circles(tree, table, args.cycles or None)
        for line in findings:
            print(line)
        if args.list:
            for line in report:
                print(line)
        print(summary)
        if findings:
            print('%d findings (the circles allowed: LAYERS.md)' % len(findings))
    elif args.static_installers:
        read = read_build(tree, args.static_installers, table)
        findings = rule_readable_objects(read, table) + rule_static_installers(read, table)
        for line in findings:
            print(line)
        if findings:
            print('%d findings (install hooks from the start-up list: LAYERS.md, Hooks)' % len(findings))
    elif args.symbols:
        findings, read = check_symbols(tree, args.symbols, table)
        for line in findings:
            print(line)
        print('%d objects read of the %d the build compiled (%d of tests, %d batches); %d findings'
              % (read.objects, read.compiled, read.tests, read.batches, len(findings)))
    else:
        if args.build:
            use_build(tree, args.build)
        findings = check_includes(tree, table)
        for line in findings:
            print(line)
        if findings:
            print('%d findings: sources in no layer, or includes that break the layers (LAYERS.md)' % len(findings))
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
