"""The circles of files and the world layer's floors: the graph of who
needs whom among the files (a header with the sources of its name), its
circles, and the rules that hold them to the list of LAYERS.md
(CIRCLE_RULES)."""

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
from layer_rules import *  # noqa: F401,F403


# ---- Circles ----

class FileGraph:
    """Who needs whom among the files of the tree, tests left out. A node is
    a file's stem (a header and the sources of the same name are one node);
    an edge is an include, or a call that the code of one source needs and
    another source's defines. Each edge keeps its first evidence."""

    def __init__(self):
        self.files = {}  # node -> its files
        self.edges = {}  # node -> {node: evidence}

    def add_file(self, path):
        self.files.setdefault(os.path.splitext(path)[0], []).append(path)

    def add_edge(self, node, target, evidence):
        if node != target and node in self.files and target in self.files:
            self.edges.setdefault(node, {}).setdefault(target, evidence)

    def needs(self, node):
        return self.edges.get(node, {})

    def count(self, kind):
        return sum(1 for edges in self.edges.values() for evidence in edges.values() if evidence[0] == kind)


def read_file_graph(tree, table):
    """The graph of the tree's includes."""
    graph = FileGraph()
    paths = [p for p in tree.files(table) if '/Tests/' not in p and table.place(p) is not None]
    for path in paths:
        graph.add_file(path)
    for path in paths:
        node = os.path.splitext(path)[0]
        for number, target, how in tree.includes(table, path):
            if target is not None:
                graph.add_edge(node, os.path.splitext(target)[0], ('include', '%s:%d includes %s' % (path, number, target)))
    return graph


def strong_components(nodes, needs):
    """The circles of a graph: its strongly connected components of two
    nodes or more (Tarjan's, without recursion). needs(node) -> targets."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    components = []
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(needs(start))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, targets = work[-1]
            advanced = False
            for target in targets:
                if target not in index:
                    index[target] = low[target] = counter
                    counter += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(needs(target)))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))
    return components


def shortest_path(needs, members, start, goal):
    """The shortest path of nodes from start to goal inside members, or None."""
    previous = {start: None}
    queue = collections.deque([start])
    while queue:
        node = queue.popleft()
        if node == goal:
            path = [node]
            while previous[path[-1]] is not None:
                path.append(previous[path[-1]])
            return list(reversed(path))
        for target in sorted(needs(node)):
            if target in members and target not in previous:
                previous[target] = node
                queue.append(target)
    return None


def circle_through(needs, members, node):
    """A shortest circle inside members through node: [node, ..., node]."""
    best = None
    for target in sorted(needs(node)):
        if target in members:
            back = shortest_path(needs, members, target, node)
            if back is not None and (best is None or len(back) + 1 < len(best)):
                best = [node] + back
    return best


class CircleReading:
    """What the circle rules look at: the graph, its circles, whether every
    call was read, and the words for its edges."""

    def __init__(self, graph, table, complete):
        self.graph = graph
        self.table = table
        self.complete = complete
        self.components = strong_components(graph.files, graph.needs)
        self.layer_of = {node: max(table.place(f)[0] for f in files) for node, files in graph.files.items()}
        self.names = demangle(sorted({e[2] for edges in graph.edges.values() for e in edges.values() if e[0] == 'call'}))
        self.pairs = [(a, b) for a in sorted(graph.edges) for b in sorted(graph.edges[a])
                      if a < b and a in graph.needs(b)]

    def evidence(self, a, b):
        evidence = self.graph.edges[a][b]
        if evidence[0] == 'include':
            return evidence[1]
        return '%s calls %s' % (evidence[1], self.names.get(evidence[2], evidence[2]))

    def steps(self, path):
        return '; '.join(self.evidence(a, b) for a, b in zip(path, path[1:]))

    def layers(self, nodes):
        return ', '.join(self.table.describe(l) for l in sorted({self.layer_of[n] for n in nodes}))

    def remaining(self, circle, members):
        """The graph among members with every pair and the circle's named
        edges taken away (a pair the circle does not name is a finding of
        its own): needs(node) -> targets."""
        def needs(node):
            return [t for t in self.graph.needs(node) if t in members and node not in self.graph.needs(t)
                    and (node, t) not in circle.edges]
        return needs


def rule_circles_within_a_layer(reading):
    """A circle of files stays inside one layer."""
    findings = []
    for component in reading.components:
        layers = {reading.layer_of[n] for n in component}
        if len(layers) < 2:
            continue
        members = set(component)
        first, second = next((a, b) for a in component for b in sorted(reading.graph.needs(a))
                             if b in members and reading.layer_of[a] != reading.layer_of[b])
        circle = [first] + shortest_path(reading.graph.needs, members, second, first)
        steps = ['%s (%s)' % (reading.evidence(a, b), reading.table.describe(reading.layer_of[a])) for a, b in zip(circle, circle[1:])]
        findings.append('a circle spans %s: %s' % (' and '.join(reading.table.describe(l) for l in sorted(layers)), '; '.join(steps)))
    return findings


def rule_circles_listed(reading):
    """Every circle is one LAYERS.md lists: a circle of files it does not
    list is new, and a file outside the list that a listed circle takes in
    joins it. When every call was read, every file listed must still be in
    its circle, and a listed circle must still be one."""
    findings = []
    needs = reading.graph.needs
    for component in reading.components:
        members = set(component)
        circles = {reading.table.circle_of[n] for n in component if n in reading.table.circle_of}
        if not circles:
            circle = circle_through(needs, members, component[0])
            findings.append('a new circle of %d files in %s: %s (list it under Circles in LAYERS.md, or untie it)'
                            % (len(component), reading.layers(component), reading.steps(circle)))
            continue
        if len(circles) > 1:
            findings.append('circles %s have become one circle of %d files'
                            % (' and '.join(c.describe() for c in sorted(circles, key=lambda c: c.line)), len(component)))
        into = ' and '.join(c.describe() for c in sorted(circles, key=lambda c: c.line))
        for node in component:
            if node not in reading.table.circle_of:
                findings.append('%s joins circle %s: %s' % (node, into, reading.steps(circle_through(needs, members, node))))
    if not reading.complete:
        return findings
    component_of = {n: i for i, component in enumerate(reading.components) for n in component}
    for circle in reading.table.circles:
        held = collections.defaultdict(list)
        for name, line in sorted(circle.files.items(), key=lambda item: (item[1], item[0])):
            if name not in reading.graph.files:
                findings.append('LAYERS.md:%d: %s of circle %s is no file of the tree: drop it' % (line, name, circle.describe()))
            elif name not in component_of:
                findings.append('LAYERS.md:%d: %s is in no circle any more: drop it from circle %s' % (line, name, circle.describe()))
            else:
                held[component_of[name]].append(name)
        if len(held) > 1:
            findings.append('circle %s is now %d circles of %s files: list each apart'
                            % (circle.describe(), len(held), ', '.join(str(len(v)) for v in held.values())))
    return findings


def rule_pairs_named(reading):
    """Two files that need each other are a pair their circle names."""
    findings = []
    for a, b in reading.pairs:
        circle = reading.table.circle_of.get(a)
        if circle is None or frozenset((a, b)) not in circle.pairs:
            where = ' (circle %s)' % circle.describe() if circle is not None and b in circle.files else ''
            findings.append('%s <-> %s: %s; %s: two files that need each other, which LAYERS.md does not name%s'
                            % (a, b, reading.evidence(a, b), reading.evidence(b, a), where))
    return findings


def rule_circles_closed_as_named(reading):
    """With its named pairs and edges taken away, no circle is left among a
    listed circle's files: an edge that closes one of its own is new."""
    findings = []
    for circle in reading.table.circles:
        members = {n for n in circle.files if n in reading.graph.files}
        remaining = reading.remaining(circle, members)
        for component in strong_components(members, remaining):
            loop = circle_through(remaining, set(component), component[0])
            findings.append('circle %s closes through edges LAYERS.md does not name: %s (name one with its reason, or untie it)'
                            % (circle.describe(), reading.steps(loop)))
    return findings


def rule_named_still_there(reading):
    """When every call was read: each pair named still needs each other,
    and each edge named is still there and still needed to open its circle."""
    if not reading.complete:
        return []
    findings = []
    needs = reading.graph.needs
    for circle in reading.table.circles:
        members = {n for n in circle.files if n in reading.graph.files}
        for pair, line in sorted(circle.pairs.items(), key=lambda item: item[1]):
            a, b = sorted(pair)
            if b not in needs(a) or a not in needs(b):
                left = ' (%s -> %s is left)' % ((a, b) if b in needs(a) else (b, a)) if b in needs(a) or a in needs(b) else ''
                findings.append('LAYERS.md:%d: %s and %s no longer need each other%s: drop the pair' % (line, a, b, left))
        remaining = reading.remaining(circle, members)
        for (a, b), line in sorted(circle.edges.items(), key=lambda item: item[1]):
            if b not in needs(a):
                findings.append('LAYERS.md:%d: %s no longer needs %s: drop the edge' % (line, a, b))
                continue

            def with_edge(node, a=a, b=b):
                return list(remaining(node)) + ([b] if node == a else [])
            if not strong_components(members, with_edge):
                findings.append('LAYERS.md:%d: %s -> %s closes no circle any more: drop the edge' % (line, a, b))
    return findings


def rule_floors(reading):
    """Inside a layer with floors, a file of a floor needs no file of a
    higher floor: directly, nor through files of its layer no floor names
    (they sit wherever their needs put them, so they may not carry a floor's
    need upward either). A circle therefore stays inside one floor."""
    table = reading.table
    if not table.floors:
        return []
    graph = reading.graph
    floor_of = {}
    for node, files in graph.files.items():
        floor_of[node] = table.floor(files[0])
    layer_of = reading.layer_of
    findings = []
    for node in sorted(graph.files):
        here = floor_of[node]
        if here is None:
            continue
        previous = {node: None}
        queue = collections.deque([node])
        while queue:
            current = queue.popleft()
            for target in sorted(graph.needs(current)):
                if target in previous or layer_of.get(target) != layer_of[node]:
                    continue
                previous[target] = current
                there = floor_of[target]
                if there is None:
                    queue.append(target)
                elif there > here:
                    path = [target]
                    while previous[path[-1]] is not None:
                        path.append(previous[path[-1]])
                    path.reverse()
                    findings.append('%s of %s needs %s of %s: %s' % (node, table.describe_floor(here), target,
                                                                     table.describe_floor(there), reading.steps(path)))
    return findings


CIRCLE_RULES = [rule_circles_within_a_layer, rule_floors, rule_circles_listed, rule_pairs_named, rule_circles_closed_as_named,
                rule_named_still_there]


def list_circles(reading):
    """Every circle with its size, and every pair and edge named in it."""
    report = []
    for component in sorted(reading.components, key=lambda c: (-len(c), c)):
        members = set(component)
        circles = sorted({reading.table.circle_of[n] for n in component if n in reading.table.circle_of}, key=lambda c: c.line)
        name = ' and '.join(c.describe() for c in circles) if circles else 'not listed'
        loop = circle_through(reading.graph.needs, members, component[0])
        shown = loop if len(loop) <= 8 else loop[:4] + ['...'] + loop[-2:]
        report.append('circle of %d files in %s, %s: %s' % (len(component), reading.layers(component), name, ' -> '.join(shown)))
        for circle in circles:
            for pair, line in sorted(circle.pairs.items(), key=lambda item: item[1]):
                a, b = sorted(pair)
                if b in reading.graph.needs(a) and a in reading.graph.needs(b):
                    report.append('  pair (LAYERS.md:%d) %s <-> %s: %s; %s' % (line, a, b, reading.evidence(a, b), reading.evidence(b, a)))
            for (a, b), line in sorted(circle.edges.items(), key=lambda item: item[1]):
                if b in reading.graph.needs(a):
                    report.append('  edge (LAYERS.md:%d) %s -> %s: %s' % (line, a, b, reading.evidence(a, b)))
    return report


def check_circles(tree, table, build=None):
    """The circle rules on the tree's includes, and on a build's calls when
    build is given. Returns (findings, report, summary): report lists every
    circle and every pair and edge named, for a reader to see what is left;
    summary counts what was read."""
    read = read_build(tree, build, table) if build else None
    graph = read_file_graph(tree, table)
    reading = CircleReading(graph, table, complete=read is not None and not read.unread)
    findings = [] if read is None else rule_readable_objects(read, table) + rule_compiled_includes(read, table, tree)
    findings += [finding for rule in CIRCLE_RULES for finding in rule(reading)]
    sizes = sorted((len(c) for c in reading.components), reverse=True)
    summary = '%d files, %d includes read%s; %d circles (%s files), %d pairs of files that need each other' % (
        len(graph.files), graph.count('include'),
        ' (through the build, %d objects read)' % read.objects if read is not None else '',
        len(sizes), ', '.join(str(s) for s in sizes) or 'no', len(reading.pairs))
    return findings, list_circles(reading), summary
