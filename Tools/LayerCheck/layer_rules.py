"""The rules on the tree's text (TREE_RULES) and on a build's objects
(BUILD_RULES), each a function of its own, in the order it runs; a new rule
is a function added to its list. Each returns its findings, one a line,
naming the file and line, or the name, that breaks the table."""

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

from layer_text import *  # noqa: F401,F403
from layer_objects import *  # noqa: F401,F403


# ---- The rules on the tree's text ----
# Each rule takes the tree and the table and returns its findings, one line
# each, naming the file and the line.

def rule_upward_includes(tree, table):
    """An include names a file of its own layer or a layer below; a kit's
    folder includes no other kit's."""
    findings = []
    for path in tree.files(table):
        here = table.place(path)
        if here is None:
            continue
        in_test = '/Tests/' in path
        for number, target, how in tree.includes(table, path):
            if target is None:
                continue
            there = table.place(target)
            if there is None or (in_test and table.allowed_in_tests(target)):
                continue
            shown = target if how == 'quoted' else '<%s>' % target if how == 'angle' else '%s (%s)' % (target, how)
            if there[0] > here[0]:
                findings.append('%s:%d: includes %s of %s from %s' % (
                    path, number, shown, table.describe(there[0]), table.describe(here[0])))
            elif there[0] == here[0] and here[1] != there[1]:
                findings.append('%s:%d: includes %s of %s, which stands alone beside %s' % (
                    path, number, shown, there[1], here[1]))
    return findings


def rule_readable_includes(tree, table):
    """An include names its file so that the check can tell which: through
    a macro the tree defines as a plain file name, and without climbing out
    of a folder to a file the check cannot find."""
    findings = []
    for path in tree.files(table):
        if table.place(path) is None:
            continue
        for number, target, how in tree.includes(table, path):
            if how.startswith('unreadable '):
                findings.append('%s:%d: includes through %s, which the tree defines as no plain file name'
                                % (path, number, how.split(' ', 1)[1]))
            elif how == 'climbing':
                findings.append('%s:%d: includes a name that climbs out of its folder to no file the check finds '
                                '(name the file from the root)' % (path, number))
    return findings


def rule_sources_placed(tree, table):
    """Every source under the root is in a layer: a file in none would let
    an include pass through it upward unseen."""
    return ['%s: a source in no layer of LAYERS.md (give its folder a layer)' % path
            for path in tree.files(table) if table.place(path) is None]


TREE_RULES = [rule_sources_placed, rule_upward_includes, rule_readable_includes]


def check_includes(tree, table):
    """Every rule on the tree's text, in order."""
    return [finding for rule in TREE_RULES for finding in rule(tree, table)]


def rule_readable_objects(read, table, tree=None):
    """Every object the build compiled is read: an object left unread (not
    built, of another checkout, a batch across layers) would leave the check
    blind to what it defines and what runs before main."""
    return ['%s: cannot be read: %s' % (obj, why) for obj, why in read.unread]


def rule_compiled_includes(read, table, tree):
    """Every file a source's compile opened is one the includes the check
    reads lead to from that source: an include spelled so that the check
    cannot read it is found by what the compiler opened."""
    findings = []
    for source, opened in read.openings:
        here = table.place(source)
        if here is None:
            continue
        reached = tree.closure(source)
        in_test = '/Tests/' in '/' + source
        for path in opened:
            if path in reached:
                continue
            there = table.place(path)
            upward = ''
            if there is not None and not (in_test and table.allowed_in_tests(path)):
                if there[0] > here[0]:
                    upward = ', of %s from %s' % (table.describe(there[0]), table.describe(here[0]))
                elif there[0] == here[0] and here[1] != there[1]:
                    upward = ', of %s, which stands alone beside %s' % (there[1], here[1])
            findings.append('%s: its compile opens %s%s, which no include the check reads leads to '
                            '(spell the include plainly)' % (source, path, upward))
    return findings


def rule_static_installers(read, table, tree=None):
    """Nothing the loader runs before main (a unit's initialisation of its
    file-scope objects, a function marked to run first: the entries of
    .init_array) reaches a hook table's function or a registry, through any
    calls of the build's own code, nor uses a hook table: a hook must not
    depend on the linker keeping the file that installs it, nor on the
    order in which the files' initialisers run (LAYERS.md, Hooks)."""
    graph = CodeGraph(read.elves)
    names = demangle(sorted({graph.name(n) for n in set(graph.canonical.values())} - {''}))

    def shown(node):
        name = graph.name(node)
        return names.get(name, name) or '?'

    findings = []
    for start in graph.start_nodes():
        previous = {start: (None, None)}
        queue = collections.deque([start])
        found = variable = None
        while queue and found is None:
            node = queue.popleft()
            for offset, target in graph.next_nodes(node):
                if target in previous:
                    continue
                previous[target] = (node, offset)
                if graph.kind(target) == STT_FUNC and INSTALLING_FUNCTION.match(unqualified(shown(target))):
                    found = (target, 'reaches %s' % shown(target))
                    break
                if graph.kind(target) == STT_OBJECT and HOOK_VARIABLE.search(shown(target)) and variable is None:
                    variable = (target, 'uses the hook table %s' % shown(target))
                queue.append(target)
        found = found or variable
        if found is None:
            continue
        path, offsets = [found[0]], [previous[found[0]][1]]
        while previous[path[-1]][0] is not None:
            path.append(previous[path[-1]][0])
            offsets.append(previous[path[-1]][1])
        path.reverse()
        offsets.reverse()
        source = installing_source(graph, path, offsets) or describe_object(graph, start[0])
        findings.append('%s: runs before main and %s (%s)' % (source, found[1], ' -> '.join(shown(n) for n in path)))
    return sorted(set(findings))


# Each program's own entry: the player's, a tool's, a benchmark's; no two
# are linked into one program.
PROGRAM_ENTRY = 'main'


def rule_overridable_definitions(read, table, tree=None):
    """No name a lower layer defines is defined again above it: a weak
    definition (or a weak alias) lets the higher one's win at every link,
    and a strong one twice lets the archives' order pick, so a higher layer
    would change what a lower one's callers run without the lower one
    calling up. The linker sees neither: each layer links alone."""
    definers = collections.defaultdict(list)
    for shown, elf, members, paths, layer in read.elves:
        if layer is None:
            continue
        source = paths[members[0][1]] if len(members) == 1 else shown
        for name, binding in definitions(elf).items():
            definers[name].append((layer, source, binding))
    findings = []
    for name, places in sorted(definers.items()):
        if name == PROGRAM_ENTRY:
            continue
        for low, low_source, low_binding in places:
            for high, high_source, high_binding in places:
                if low_binding == high_binding == 'shared':
                    continue  # the same header's copy, emitted by each layer that uses it
                if high[0] > low[0] or (high[0] == low[0] and low[1] is not None and high[1] != low[1]):
                    findings.append((low_source, name, low_binding, high_source, high))
    names = demangle(sorted({f[1] for f in findings}))
    shown = {'strong': '', 'weak': ' (weak)', 'shared': ' (inline or a template, a copy any other definition replaces)'}
    return ['%s: defines %s%s, which %s of %s defines again: a higher layer would take it over'
            % (low, names.get(name, name), shown[binding], high_source, table.describe(high[0]))
            for low, name, binding, high_source, high in findings]


def rule_weak_references_upward(read, table, tree=None):
    """No lower layer asks weakly for a name only a higher layer defines:
    the linker passes a weak reference that nothing below defines, so it is
    a call upward the layer's link alone cannot refuse."""
    definers = collections.defaultdict(list)
    for shown, elf, members, paths, layer in read.elves:
        if layer is not None:
            source = paths[members[0][1]] if len(members) == 1 else shown
            for name in definitions(elf):
                definers[name].append((layer, source))
    findings = []
    for shown, elf, members, paths, layer in read.elves:
        if layer is None:
            continue
        source = paths[members[0][1]] if len(members) == 1 else shown
        for name in sorted(weak_references(elf)):
            places = definers.get(name, ())
            if places and not any(p[0][0] < layer[0] or p[0] == layer for p in places):
                findings.append((source, name, sorted({p[1] for p in places}), max(p[0][0] for p in places)))
    names = demangle(sorted({f[1] for f in findings}))
    return ['%s: asks weakly for %s, which only %s of %s defines: a call upward the link lets through'
            % (source, names.get(name, name), ', '.join(defined), table.describe(layer)) for source, name, defined, layer in findings]


TARGET_OF_OBJECT = re.compile(r'(?:^|/)CMakeFiles/([^/]+)\.dir/')


def rule_one_layer_a_library(read, table, tree=None):
    """Every object a target compiles is of one layer: the linker holds a
    layer's library to the layers below only if the library holds nothing
    of a higher layer. A source the build places by another path than the
    check (a link from a lower folder to a higher one's file) or hands to a
    lower library itself would make a call upward a call inside one
    library, which its link alone passes."""
    targets = collections.defaultdict(lambda: collections.defaultdict(list))
    for shown, elf, members, paths, layer in read.elves:
        found = TARGET_OF_OBJECT.search(shown)
        if layer is None or found is None:
            continue
        source = paths[members[0][1]] if len(members) == 1 else shown
        targets[found.group(1)][layer].append(source)
    def listed(sources):
        sources = sorted(sources)
        return ', '.join(sources[:3]) + (' and %d more' % (len(sources) - 3) if len(sources) > 3 else '')
    findings = []
    for target, layers in sorted(targets.items()):
        if len(layers) < 2:
            continue
        held = sorted(layers.items(), key=lambda item: (item[0][0], item[0][1] or ''))
        findings.append("%s: compiles objects of %s: a library holds one layer's, or a call between them passes its link alone"
                        % (target, '; '.join('%s of %s' % (listed(sources), table.describe(layer[0])) for layer, sources in held)))
    return findings

BUILD_RULES = [rule_readable_objects, rule_compiled_includes, rule_one_layer_a_library, rule_overridable_definitions,
               rule_weak_references_upward,
               rule_static_installers]


def check_symbols(tree, build, table):
    read = read_build(tree, build, table)
    findings = [finding for rule in BUILD_RULES for finding in rule(read, table, tree)]
    return findings, read
