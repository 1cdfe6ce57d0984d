"""The layer table of LAYERS.md as the layer check and the build read it:
its layers and the paths of each, the exceptions, the floors of the world
layer and the circles of files allowed.

    layer_table.py [--root DIR] --layers FILE   each root-relative path the
                                                file lists (one a line), with
                                                its layer's number before it

The build asks it which layer each source is of, so that each layer's
library holds the sources the table gives it and no list in a CMakeLists
can disagree with the table.
"""

import argparse
import fnmatch
import os
import re
import sys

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


class Circle:
    """A circle of files LAYERS.md allows: its files (a header with the
    sources of its name, written without a suffix), and the pairs of files
    that need each other and the other edges that close it, each on the line
    of LAYERS.md that gives its reason."""

    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.files = {}  # file -> line
        self.stated_size = None
        self.pairs = {}  # frozenset of two files -> line
        self.edges = {}  # (file, file it needs) -> line

    def describe(self):
        return '"%s" (LAYERS.md:%d)' % (self.name, self.line)


class Table:
    def __init__(self, layers, patterns, test_allowed, circles=(), floors=()):
        self.floors = list(floors)  # (layer, floor number, name, [Pattern]), lowest first
        self.layers = layers  # number -> name
        self.patterns = patterns
        self.test_allowed = test_allowed  # patterns any test may include
        self.circles = list(circles)
        self.circle_of = {f: c for c in self.circles for f in c.files}
        # The folders at the top of the tree the table covers: an include in
        # angle brackets that starts with one names a file of the tree.
        self.tops = sorted({p.text.split('/')[0] for p in patterns})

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

    def floor(self, path):
        """(index in floors) of the floor of its layer that names path most
        specifically, or None for a file no floor names."""
        place = self.place(path)
        best = None
        for index, (layer, _, _, patterns) in enumerate(self.floors):
            if place is None or layer != place[0]:
                continue
            for pattern in patterns:
                if pattern.unit(path) is not None and (best is None or pattern.weight > best[0].weight):
                    best = (pattern, index)
        return None if best is None else best[1]

    def describe_floor(self, index):
        layer, number, name, _ = self.floors[index]
        return 'floor %d.%d (%s)' % (layer, number, name)

    def allowed_in_tests(self, path):
        return any(p.unit(path) is not None for p in self.test_allowed)

    def describe(self, layer):
        return '%s (%d)' % (self.layers[layer], layer)


CIRCLES_SECTION = 'Circles'
FLOORS_SECTION = 'Floors'
FLOOR_NUMBER = re.compile(r'(\d+)\.(\d+)$')
ENTRY = re.compile(r'`([^`]+)`\s*(<->|->)\s*`([^`]+)`')


def read_circle_files(circle, text, prefix_line, number, path):
    """The files a line of a circle's list names: backquoted paths, where a
    path ending in '/' is the folder of the names after it on the line."""
    folder = ''
    for token in re.findall(r'`([^`]+)`', text):
        if token.endswith('/'):
            folder = token
            continue
        name = token if '/' in token else folder + token
        if not folder and '/' not in token:
            raise SystemExit('%s:%d: %s names no folder' % (path, number, token))
        if os.path.splitext(name)[1] or '*' in name:
            raise SystemExit('%s:%d: %s: a circle names its files without a suffix or pattern' % (path, number, name))
        if name in circle.files:
            raise SystemExit('%s:%d: %s is named twice' % (path, number, name))
        circle.files[name] = number
    if prefix_line:
        size = re.search(r'\((\d+)\)', prefix_line)
        circle.stated_size = int(size.group(1)) if size else None


def read_table(path):
    """The layer table and the exceptions of LAYERS.md: every table row whose
    first cell is a layer number (layers), or whose second cell is a layer
    number or "any test" (exceptions), with its paths in backquotes; and the
    circles of its section "Circles": each a heading of its own, a line
    "Files (N):" with the list of its files after it, and a table of the
    pairs (`a` <-> `b`) and edges (`a` -> `b`) that close it, with a reason
    in the last cell of each row."""
    layers = {}
    patterns = []
    test_allowed = []
    circles = []
    floors = []
    header = None
    section = None
    circle = None
    listing = False
    with open(path, encoding='utf-8') as f:
        lines = list(enumerate(f, 1))
    for number, line in lines:
        if line.startswith('## '):
            section = line[3:].strip()
            circle = None
        elif line.startswith('### ') and section == CIRCLES_SECTION:
            circle = Circle(line[4:].strip(), number)
            circles.append(circle)
            listing = False
        if circle is not None and not line.startswith('|'):
            header = None
            if re.match(r'\s*Files\b', line):
                listing = True
                read_circle_files(circle, line.split(':', 1)[1] if ':' in line else '', line, number, path)
            elif listing and re.match(r'\s*[-*] ', line):
                read_circle_files(circle, line, None, number, path)
            else:
                listing = False
            continue
        if not line.startswith('|'):
            header = None
            continue
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if header is None:
            header = cells
            continue
        if set(''.join(cells)) <= set('-: '):
            continue
        if circle is not None:
            entries = ENTRY.findall(cells[0])
            if not entries or len(cells) < 2 or not cells[-1]:
                raise SystemExit('%s:%d: a row of circle "%s" needs `file` <-> `file` or `file` -> `file`, '
                                 'and its reason' % (path, number, circle.name))
            for first, arrow, second in entries:
                for name in (first, second):
                    if name not in circle.files:
                        raise SystemExit('%s:%d: %s is not a file of circle "%s"' % (path, number, name, circle.name))
                if arrow == '<->':
                    key = frozenset((first, second))
                    if len(key) != 2 or key in circle.pairs:
                        raise SystemExit('%s:%d: %s <-> %s is not a new pair of two files' % (path, number, first, second))
                    circle.pairs[key] = number
                else:
                    if first == second or (first, second) in circle.edges:
                        raise SystemExit('%s:%d: %s -> %s is not a new edge' % (path, number, first, second))
                    circle.edges[(first, second)] = number
            continue
        if len(cells) < 3:
            continue
        if section is not None and section.startswith(FLOORS_SECTION) and FLOOR_NUMBER.match(cells[0]):
            floor_layer, floor_number = (int(n) for n in FLOOR_NUMBER.match(cells[0]).groups())
            paths = re.findall(r'`([^`]+)`', cells[2])
            if not paths:
                raise SystemExit('%s:%d: a floor without a path in backquotes' % (path, number))
            if floors and (floors[-1][0], floors[-1][1]) >= (floor_layer, floor_number):
                raise SystemExit('%s:%d: floor %d.%d is not above the one before it' % (path, number, floor_layer, floor_number))
            floors.append((floor_layer, floor_number, cells[1], [Pattern(p, len(floors)) for p in paths]))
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
    seen = {}
    for circle in circles:
        if len(circle.files) < 2:
            raise SystemExit('%s:%d: circle "%s" lists fewer than two files' % (path, circle.line, circle.name))
        if circle.stated_size is not None and circle.stated_size != len(circle.files):
            raise SystemExit('%s:%d: circle "%s" says %d files and lists %d'
                             % (path, circle.line, circle.name, circle.stated_size, len(circle.files)))
        for name in circle.files:
            if name in seen:
                raise SystemExit('%s:%d: %s is a file of circles "%s" and "%s"' % (path, circle.files[name], name, seen[name], circle.name))
            seen[name] = circle.name
    for layer, number, name, _ in floors:
        if layer not in layers:
            raise SystemExit('%s: floor %d.%d is of layer %d, which the table does not have' % (path, layer, number, layer))
    return Table(layers, patterns, test_allowed, circles, floors)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    parser.add_argument('--layers', required=True, help='a file of root-relative paths, one a line')
    args = parser.parse_args(argv)
    table = read_table(os.path.join(os.path.abspath(args.root), 'LAYERS.md'))
    with open(args.layers, encoding='utf-8') as f:
        paths = [line.strip() for line in f if line.strip()]
    status = 0
    for path in paths:
        place = table.place(path)
        if place is None:
            print('%s: in no layer of LAYERS.md' % path, file=sys.stderr)
            status = 1
            continue
        print('%d %s' % (place[0], path))
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
