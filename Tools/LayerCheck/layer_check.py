#!/usr/bin/env python3
"""Checks that the code depends on itself one way, as LAYERS.md lays out.

    layer_check.py [--root DIR]                 every #include of the tree
    layer_check.py [--root DIR] --symbols BUILD the object files of a build
    layer_check.py [--root DIR] --cycles [BUILD] [--list]
                                                the circles of files
    layer_check.py [--root DIR] --static-installers
                                                no hook installed before main

The layer table and its exceptions are read from LAYERS.md at the root, so the
table a reader sees is the one the check enforces. A file belongs to the most
specific path of the table that matches it (tests to their folder's). An
include may name a file of its own layer or of a layer below; within a layer
whose path has a '*' (External/*/), each matched folder stands alone and may
not include its siblings. The include check reads C and C++ sources and
headers, the grammar and scanner sources, and the header paths of the binding
tables.

The symbol check reads the objects of a build (compile_commands.json tells
which source each object is made from) with nm and reports every symbol an
object of a lower layer needs that only objects of higher layers define: a
call that would close a circle the includes do not show, such as a function a
lower file declares itself and a higher file defines. Tests are left out:
nothing calls into a test, so a test cannot close a circle. A batched object
(a unity unit) counts when all its sources share a layer, and is listed as
skipped otherwise; a build with one source per object checks everything.

The circle check reads who needs whom among the files (a header and the
sources of its name are one file here; tests are left out): the includes,
and with a build the calls between its objects as the symbol check reads
them. It refuses a circle of files that spans two layers, and two files
that need each other (each includes the other's header or calls into the
other's source), the smallest circle and the one that creeps in, unless a
row of the table of files that need each other in LAYERS.md covers both.
With a build whose every object has one source, a row that no pair needs
any more is refused too, so the rows only ever go. --list prints every
circle and every allowed pair found, for a reader to see what is left.

Exit status: 0 when everything follows the table, 1 when something does not
(each finding names the file and the line, or the symbol), 2 on bad usage.
"""

import argparse
import fnmatch
import json
import os
import re
import shlex
import subprocess
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.cxx', '.inl', '.inc', '.y', '.l')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# A binding table names the header of a shared struct: struct A = B "path.h"
BINDING_HEADER = re.compile(r'^\s*struct\s.*"([^"]+\.h)"')
SKIPPED_FOLDERS = {'.git'}


class Pattern:
    """One path of the table: a folder ("Runtime/Camera/"), folders matched
    with a wildcard ("Runtime/*/Tests/Player/", where '*' may span folders),
    folders that each stand alone ("External/<kit>/", where '<...>' matches
    one folder), or files ("Runtime/BaseClasses/Scene.*")."""

    def __init__(self, text, layer):
        self.text = text
        self.layer = layer
        self.is_folder = text.endswith('/')
        self.alone = re.search(r'<[^>]*>', text) is not None
        self.glob = re.sub(r'<[^>]*>', '*', text.rstrip('/'))
        # Longer literal paths are more specific; a file pattern beats the
        # folder it sits in.
        literal = re.sub(r'<[^>]*>|\*', '', text)
        self.weight = len(literal) + (0 if self.is_folder else 1000)

    def unit(self, path):
        """The folder (or file) of path this pattern matches, or None."""
        if not self.is_folder:
            return self.text if fnmatch.fnmatchcase(path, self.glob) else None
        parts = path.split('/')
        for count in range(1, len(parts)):
            head = '/'.join(parts[:count])
            if self.alone:
                # '<...>' stands for exactly one folder.
                if count == self.glob.count('/') + 1 and fnmatch.fnmatchcase(head, self.glob):
                    return head
            elif fnmatch.fnmatchcase(head, self.glob):
                return head
        return None


class Table:
    def __init__(self, layers, patterns, test_allowed, circles=()):
        self.layers = layers  # number -> name
        self.patterns = patterns
        self.test_allowed = test_allowed  # patterns any test may include
        # Rows of files that may need each other: (patterns, line of LAYERS.md).
        self.circles = list(circles)

    def place(self, path):
        """(layer, unit) of a root-relative path, or None when the table does
        not cover it. A unit is a folder that stands alone within its layer."""
        best = None
        for pattern in self.patterns:
            unit = pattern.unit(path)
            if unit is not None and (best is None or pattern.weight > best[0].weight):
                best = (pattern, unit)
        if best is None:
            return None
        pattern, unit = best
        return pattern.layer, (unit if pattern.alone else None)

    def allowed_in_tests(self, path):
        return any(p.unit(path) is not None for p in self.test_allowed)

    def describe(self, layer):
        return '%s (%d)' % (self.layers[layer], layer)


CIRCLES_HEADER = 'Files that need each other'


def read_table(path):
    """The layer table and the exceptions of LAYERS.md: every table row whose
    first cell is a layer number (layers), or whose second cell is a layer
    number or "any test" (exceptions), with its paths in backquotes; and the
    rows of the table headed "Files that need each other" (circles allowed)."""
    layers = {}
    patterns = []
    test_allowed = []
    circles = []
    header = None
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            if not line.startswith('|'):
                header = None
                continue
            cells = [c.strip() for c in line.strip().strip('|').split('|')]
            if header is None:
                header = cells
                continue
            if header[0] == CIRCLES_HEADER:
                paths = re.findall(r'`([^`]+)`', cells[0])
                if not set(cells[0]) <= set('-: '):
                    if not paths:
                        raise SystemExit('%s:%d: a table row without a path in backquotes' % (path, number))
                    circles.append(([Pattern(p, None) for p in paths], number))
                continue
            if len(cells) < 3:
                continue
            if cells[0].isdigit():
                layer = int(cells[0])
                layers[layer] = cells[1]
                paths = re.findall(r'`([^`]+)`', cells[2])
            elif cells[1].isdigit() or cells[1] == 'any test':
                layer = int(cells[1]) if cells[1].isdigit() else None
                paths = re.findall(r'`([^`]+)`', cells[0])
            else:
                continue
            if not paths:
                raise SystemExit('%s:%d: a table row without a path in backquotes' % (path, number))
            if layer is None:
                test_allowed.extend(Pattern(p, None) for p in paths)
            else:
                patterns.extend(Pattern(p, layer) for p in paths)
    for pattern in patterns:
        if pattern.layer not in layers:
            raise SystemExit('%s: %s names layer %d, which the table does not have' % (path, pattern.text, pattern.layer))
    if not layers:
        raise SystemExit('%s: no layer table found' % path)
    return Table(layers, patterns, test_allowed, circles)


def tree_files(root, table):
    """Root-relative paths of the sources the table covers."""
    tops = sorted({p.text.split('/')[0] for p in table.patterns})
    for top in tops:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            relative = os.path.relpath(folder, root).replace(os.sep, '/')
            subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES) or name.endswith('.bindings'):
                    yield relative + '/' + name


def includes_of(root, path):
    """(line, included root-relative path) of each quoted include."""
    pattern = BINDING_HEADER if path.endswith('.bindings') else INCLUDE
    folder = os.path.dirname(path)
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            match = pattern.match(line)
            if not match:
                continue
            name = match.group(1)
            beside = os.path.normpath(os.path.join(folder, name)).replace(os.sep, '/')
            if os.path.exists(os.path.join(root, beside)):
                yield number, beside
            elif '/' in name:
                # From the root, or generated into the build under its
                # source's name (Runtime/Export/Generated/...).
                yield number, os.path.normpath(name).replace(os.sep, '/')
            # A bare name that is not beside the file is generated beside it
            # in the build (the grammar's header): its own folder.


def check_includes(root, table):
    findings = []
    for path in tree_files(root, table):
        here = table.place(path)
        if here is None:
            continue
        in_test = '/Tests/' in path
        for number, target in includes_of(root, path):
            there = table.place(target)
            if there is None or (in_test and table.allowed_in_tests(target)):
                continue
            if there[0] > here[0]:
                findings.append('%s:%d: includes %s of %s from %s' % (
                    path, number, target, table.describe(there[0]), table.describe(here[0])))
            elif there[0] == here[0] and here[1] != there[1]:
                findings.append('%s:%d: includes %s of %s, which stands alone beside %s' % (
                    path, number, target, there[1], here[1]))
    return findings


# ---- Symbols ----

def source_place(table, root, build, source):
    """The layer and unit of a compiled source (also of a generated one, by
    its path inside the build), or None for tests and files outside the table."""
    source = os.path.abspath(source)
    for base in (os.path.abspath(root), os.path.abspath(build)):
        relative = os.path.relpath(source, base).replace(os.sep, '/')
        if relative.startswith('../'):
            continue
        if base == os.path.abspath(build):
            relative = relative[len('generated/'):] if relative.startswith('generated/') else relative
        if '/Tests/' in '/' + relative:
            return None
        return table.place(relative), relative
    return None


def unity_members(path):
    members = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            match = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
            if match:
                members.append(match.group(1))
    return members


# The global allocation functions and the C heap's, which the standard
# libraries define and a program (a benchmark counting allocations) or a
# preloaded library (the data tool's zeroed heap) may replace.
REPLACEABLE = re.compile(r'_Z(nw|na|dl|da)|(malloc|calloc|realloc|free|memalign|posix_memalign|aligned_alloc|valloc|pvalloc)$')
# The type records of classes: the undefined-behaviour checker's dynamic type
# check names them at every cast and member call, which is no call at all.
TYPE_RECORD = re.compile(r'_ZTI')


def checks_dynamic_types(commands):
    """Whether the build's objects carry the undefined-behaviour checker's
    dynamic type check (on with 'undefined' or 'vptr', unless turned off)."""
    for entry in commands:
        arguments = entry.get('arguments') or shlex.split(entry.get('command', ''))
        on = False
        for argument in arguments:
            if argument.startswith('-fsanitize='):
                on = on or bool({'undefined', 'vptr'} & set(argument.split('=', 1)[1].split(',')))
            elif argument.startswith('-fno-sanitize='):
                on = on and not {'undefined', 'vptr'} & set(argument.split('=', 1)[1].split(','))
        if on:
            return True
    return False


def ignored_name(name, typeinfo_checked):
    """A name that ties no two files together: one a program may replace,
    or a type record the dynamic type check alone asks for."""
    return bool(REPLACEABLE.match(name) or (typeinfo_checked and TYPE_RECORD.match(name)))


def object_of(entry):
    """The object file a compile command writes (its -o argument)."""
    arguments = entry.get('arguments') or shlex.split(entry.get('command', ''))
    for i, argument in enumerate(arguments[:-1]):
        if argument == '-o':
            return arguments[i + 1]
    return None


def nm_symbols(objects):
    """object -> (defined names, undefined names), from nm in batches."""
    result = {o: (set(), set()) for o in objects}
    batch = 200
    for start in range(0, len(objects), batch):
        chunk = objects[start:start + batch]
        output = subprocess.run(['nm', '-A', '-g', '--format=posix'] + chunk, check=True,
                                capture_output=True, text=True).stdout
        for line in output.splitlines():
            # "file.o: name T value size" (posix format, with -A)
            head, _, rest = line.partition(': ')
            fields = rest.split()
            if len(fields) < 2 or head not in result:
                continue
            name, kind = fields[0], fields[1]
            if kind == 'U':
                result[head][1].add(name)
            elif kind not in ('w', 'v'):
                result[head][0].add(name)
    return result


def demangle(names):
    if not names:
        return {}
    output = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, output)) if len(output) == len(names) else {n: n for n in names}


def read_objects(root, build, table):
    """The objects of a build the table covers, tests left out: object ->
    (layer, unit, source), where source is the root-relative source of an
    object made from one source, or the object's own path for a batch of
    sources of one layer; the batched objects of mixed layers, skipped; and
    the batched objects kept (a call from or to them names no one source);
    and whether the build's dynamic type check names type records."""
    commands_path = os.path.join(build, 'compile_commands.json')
    if not os.path.exists(commands_path):
        raise SystemExit('%s: no compile_commands.json (configure the build first)' % build)
    with open(commands_path, encoding='utf-8') as f:
        commands = json.load(f)
    objects = {}  # object -> (layer, unit, source)
    skipped = []
    batched = set()
    for entry in commands:
        output = entry.get('output') or object_of(entry)
        if output is None:
            continue
        obj = os.path.normpath(os.path.join(entry.get('directory', build), output))
        if not os.path.exists(obj):
            continue
        source = entry['file']
        members = unity_members(source) if re.search(r'unity_\d+_c(xx)?\.c(xx)?$', source) else [source]
        places = [source_place(table, root, build, m) for m in members]
        if any(p is None for p in places) and not all(p is None for p in places):
            places = [p for p in places if p is not None]
        if not places or any(p is None or p[0] is None for p in places):
            continue
        kinds = {p[0] for p in places}
        if len(kinds) > 1:
            skipped.append(os.path.relpath(obj, build))
            continue
        layer, unit = places[0][0]
        objects[obj] = (layer, unit, places[0][1] if len(places) == 1 else os.path.relpath(obj, build))
        if len(places) > 1:
            batched.add(obj)
    return objects, skipped, batched, checks_dynamic_types(commands)


def check_symbols(root, build, table):
    objects, skipped, _, typeinfo_checked = read_objects(root, build, table)
    symbols = nm_symbols(sorted(objects))
    definers = {}
    for obj, (defined, _) in symbols.items():
        for name in defined:
            definers.setdefault(name, []).append(obj)
    findings = []
    for obj, (_, undefined) in sorted(symbols.items()):
        layer, unit, source = objects[obj]
        for name in sorted(undefined):
            places = [objects[o] for o in definers.get(name, [])]
            if not places or ignored_name(name, typeinfo_checked):
                continue  # a system library's, or one a program may replace
            if any(p[0] < layer or (p[0] == layer and (unit is None or p[1] == unit)) for p in places):
                continue
            findings.append((source, name, sorted({p[2] for p in places})))
    names = demangle(sorted({f[1] for f in findings}))
    lines = ['%s: needs %s, defined only in %s' % (s, names.get(n, n), ', '.join(d)) for s, n, d in findings]
    return lines, len(objects), skipped


# ---- Circles ----

class FileGraph:
    """Who needs whom among the files of the tree, tests left out. A node is
    a file's stem (a header and the sources of the same name are one node);
    an edge is an include, or a call that an object of a build needs and the
    object of another source defines. Each edge keeps its first evidence."""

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


def read_file_graph(root, table, build=None):
    """The graph of the tree's includes, and of the build's calls when build
    is given; also whether some calls went unread (a batch of sources
    compiled as one object names no one source)."""
    graph = FileGraph()
    paths = [p for p in tree_files(root, table) if '/Tests/' not in p and table.place(p) is not None]
    for path in paths:
        graph.add_file(path)
    for path in paths:
        node = os.path.splitext(path)[0]
        for number, target in includes_of(root, path):
            graph.add_edge(node, os.path.splitext(target)[0], ('include', '%s:%d includes %s' % (path, number, target)))
    unread = False
    if build is not None:
        objects, skipped, batched, typeinfo_checked = read_objects(root, build, table)
        unread = bool(skipped or batched)
        sources = {obj: os.path.splitext(o[2])[0] for obj, o in objects.items() if obj not in batched}
        symbols = nm_symbols(sorted(sources))
        definers = {}
        for obj, (defined, _) in symbols.items():
            for name in defined:
                definers.setdefault(name, []).append(obj)
        for obj, (_, undefined) in sorted(symbols.items()):
            for name in sorted(undefined):
                if ignored_name(name, typeinfo_checked):
                    continue
                for definer in definers.get(name, []):
                    graph.add_edge(sources[obj], sources[definer], ('call', objects[obj][2], name))
    return graph, unread


def strong_components(graph):
    """The circles of the graph: its strongly connected components of two
    nodes or more (Tarjan's, without recursion)."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    components = []
    counter = 0
    for start in sorted(graph.files):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.needs(start))))]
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
                    work.append((target, iter(sorted(graph.needs(target)))))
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


def path_within(graph, members, start, goal):
    """The shortest path of nodes from start to goal inside members."""
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        if node == goal:
            path = [node]
            while previous[path[-1]] is not None:
                path.append(previous[path[-1]])
            return list(reversed(path))
        for target in sorted(graph.needs(node)):
            if target in members and target not in previous:
                previous[target] = node
                queue.append(target)
    return [start, goal]


def circle_through(graph, component, first, second):
    """A shortest circle of the component through the edge first -> second."""
    return [first] + path_within(graph, set(component), second, first)


def describe_edge(evidence, names):
    if evidence[0] == 'include':
        return evidence[1]
    return '%s calls %s' % (evidence[1], names.get(evidence[2], evidence[2]))


def check_circles(root, table, build=None):
    """Two rules: no circle of files spans two layers (with the include check
    this holds by construction; the calls a build reads can still break it),
    and no two files need each other unless a row of the table of files that
    need each other covers both. Returns (findings, report, summary): report
    lists every circle and every allowed pair, for a reader to see what is
    left; summary counts what was read."""
    graph, unread = read_file_graph(root, table, build)
    layer_of = {}
    for node, files in graph.files.items():
        layer_of[node] = max(table.place(f)[0] for f in files)
    pairs = []
    for node in sorted(graph.edges):
        for target, evidence in sorted(graph.edges[node].items()):
            back = graph.needs(target).get(node)
            if node < target and back is not None:
                pairs.append((node, target, evidence, back))
    names = demangle(sorted({e[2] for edges in graph.edges.values() for e in edges.values() if e[0] == 'call'}))

    def row_of(a, b):
        for patterns, line in table.circles:
            if (any(p.unit(f) for p in patterns for f in graph.files[a])
                    and any(p.unit(f) for p in patterns for f in graph.files[b])):
                return line
        return None

    findings = []
    report = []
    used_rows = set()
    components = strong_components(graph)
    for component in components:
        layers = sorted({layer_of[n] for n in component})
        # Through an edge between two layers when there is one.
        edges = [(a, b) for a in component for b in sorted(graph.needs(a)) if b in component]
        first, second = next(((a, b) for a, b in edges if layer_of[a] != layer_of[b]), edges[0])
        circle = circle_through(graph, component, first, second)
        report.append('circle of %d files in %s: %s' % (len(component), ', '.join(table.describe(l) for l in layers),
                                                        ' -> '.join(circle) if len(circle) <= 8 else
                                                        ' -> '.join(circle[:4] + ['...'] + circle[-2:])))
        if len(layers) > 1:
            steps = ['%s (%s)' % (describe_edge(graph.edges[a][b], names), table.describe(layer_of[a]))
                     for a, b in zip(circle, circle[1:])]
            findings.append('a circle spans %s: %s' % (' and '.join(table.describe(l) for l in layers), '; '.join(steps)))
    for a, b, forth, back in pairs:
        line = row_of(a, b)
        text = '%s <-> %s: %s; %s' % (a, b, describe_edge(forth, names), describe_edge(back, names))
        if line is None:
            findings.append(text)
        else:
            used_rows.add(line)
            report.append('allowed (LAYERS.md:%d) %s' % (line, text))
    # A row no pair needs any more goes, so the list only shrinks; whether a
    # pair is gone can be told only when every call was read.
    if build is not None and not unread:
        for patterns, line in table.circles:
            if line not in used_rows:
                findings.append('LAYERS.md:%d: no two files of %s need each other any more: drop the row'
                                % (line, ', '.join(p.text for p in patterns)))
    summary = '%d files, %d includes%s read; %d circles, %d pairs of files that need each other' % (
        len(graph.files), sum(1 for e in graph.edges.values() for v in e.values() if v[0] == 'include'),
        ' and %d calls' % sum(1 for e in graph.edges.values() for v in e.values() if v[0] == 'call') if build else '',
        len(components), len(pairs))
    return findings, report, summary


# ---- Static installers ----

# A call that installs, sets or registers something: Set..., Install...,
# Register..., Add... (the next letter a capital, so Address( is no call).
INSTALLING_CALL = re.compile(r'\b(?:[A-Za-z_]\w*::)*(?:Set|Install|Register|Add)(?=[A-Z_(])\w*\s*\(')
# An entry of a hook table filled in place: GetThingHooks().entry = &Answer
FILLING_HOOK = re.compile(r'\w*Hooks\s*\(\s*\)\s*(?:\.|->)\s*\w+\s*=[^=]')
# At namespace scope (column 0: namespaces are not indented here): a type
# defined in the file, and a variable whose initializer is such a call.
TYPE_HEAD = re.compile(r'^(?:struct|class)\s+(\w+)\b[^;{]*\{', re.M)
INSTALLING_INITIALIZER = re.compile(r'^(?:(?:static|const|constinit|inline)\s+)*[A-Za-z_][\w:<>,\s\*&]*?\s+[A-Za-z_]\w*\s*=\s*' +
                                    INSTALLING_CALL.pattern, re.M)
CONSTRUCTOR_ATTRIBUTE = re.compile(r'__attribute__\s*\(\(\s*constructor\b|\[\[\s*gnu::constructor\b')


def strip_comments(text):
    """The text with its comments and string literals blanked (lines kept)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(''.join('\n' if ch == '\n' else ' ' for ch in text[i:j]))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + ' ' * (min(j, n) - i - 1) + (c if j < n and text[j] == c else ''))
            i = j + 1 if j < n and text[j] == c else j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def matching_brace(text, start):
    """The index just past the brace that closes the one at start."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '{':
            depth += 1
        elif text[i] == '}':
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def check_static_installers(root, paths):
    """Every static constructor that installs a hook or registers something:
    a hook must not depend on the linker keeping the file that installs it,
    nor on the order in which the files' initializers run (LAYERS.md, Hooks).
    Found: a namespace-scope object of a struct of the file whose
    constructor calls a Set..., Install..., Register... or Add... function or
    fills in an entry of a ...Hooks() table (the object named after the
    struct's closing brace or defined on a line of its own), a namespace-scope
    variable initialized by such a call, and a function marked to run before
    main. The test frameworks' registration macros are their registries' own
    data and are not read here (the check reads the source, not its
    expansion). Namespace scope is column 0: the tree does not indent
    namespaces. paths: the root-relative sources to read."""
    findings = []
    for path in paths:
        if path.endswith('.bindings'):
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            text = strip_comments(f.read())

        def line_of(index):
            return text.count('\n', 0, index) + 1

        installers = set()
        for head in TYPE_HEAD.finditer(text):
            name = head.group(1)
            end = matching_brace(text, head.end() - 1)
            body = text[head.end():end - 1]
            installs = False
            for constructor in re.finditer(r'\b%s\s*\([^;{)]*\)\s*(?::[^;{]*)?\{' % re.escape(name), body):
                code = body[constructor.end() - 1:matching_brace(body, constructor.end() - 1)]
                installs = installs or bool(INSTALLING_CALL.search(code) or FILLING_HOOK.search(code))
            if not installs:
                continue
            installers.add(name)
            instance = re.match(r'\s*([A-Za-z_]\w*)\s*(?:\{\s*\}|\(\s*\))?\s*;', text[end:])
            if instance:
                findings.append('%s:%d: %s installs as the program starts (a static constructor of %s)'
                                % (path, line_of(end), instance.group(1), name))
        if installers:
            pattern = r'^(?:(?:static|const|constinit|inline)\s+)*(%s)\s+([A-Za-z_]\w*)\s*(?:\{\s*\}|\(\s*\))?\s*;' % '|'.join(
                re.escape(n) for n in sorted(installers))
            for declared in re.finditer(pattern, text, re.M):
                findings.append('%s:%d: %s installs as the program starts (a static constructor of %s)'
                                % (path, line_of(declared.start()), declared.group(2), declared.group(1)))
        for initializer in INSTALLING_INITIALIZER.finditer(text):
            findings.append('%s:%d: a variable installs as the program starts (its initializer)' % (path, line_of(initializer.start())))
        for attribute in CONSTRUCTOR_ATTRIBUTE.finditer(text):
            findings.append('%s:%d: a function that runs before main' % (path, line_of(attribute.start())))
    return sorted(findings)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'),
                        help='the source tree (default: this checkout)')
    parser.add_argument('--symbols', metavar='BUILD_DIR', help="check the build's object files instead of the includes")
    parser.add_argument('--cycles', metavar='BUILD_DIR', nargs='?', const='',
                        help="check the circles of files: of the includes, and of the build's calls when given")
    parser.add_argument('--list', action='store_true', help='with --cycles: also list every circle and allowed pair')
    parser.add_argument('--static-installers', action='store_true',
                        help='check that no static constructor installs a hook or registers anything')
    args = parser.parse_args(argv)
    root = os.path.normpath(args.root)
    table = read_table(os.path.join(root, 'LAYERS.md'))
    if args.static_installers:
        findings = check_static_installers(root, tree_files(root, table))
        for line in findings:
            print(line)
        if findings:
            print('%d static installers (install hooks from the start-up list: LAYERS.md, Hooks)' % len(findings))
        return 1 if findings else 0
    if args.cycles is not None:
        findings, report, summary = check_circles(root, table, args.cycles or None)
        for line in findings:
            print(line)
        if args.list:
            for line in report:
                print(line)
        print(summary)
        if findings:
            print('%d findings (files that may need each other: LAYERS.md)' % len(findings))
    elif args.symbols:
        findings, count, skipped = check_symbols(root, args.symbols, table)
        for line in findings:
            print(line)
        print('%d objects read, %d batched objects of mixed layers skipped, %d upward symbol needs'
              % (count, len(skipped), len(findings)))
        for obj in skipped:
            print('skipped: %s' % obj)
    else:
        findings = check_includes(root, table)
        for line in findings:
            print(line)
        if findings:
            print('%d includes reach above their layer (the layers: LAYERS.md)' % len(findings))
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
