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
recorded, a batch with its marks): a check that read less would pass blind.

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

Each rule is a function of its own, listed in the order it runs: TREE_RULES
on the tree's text (the default mode), BUILD_RULES on a build (--symbols;
--static-installers runs that rule alone) and CIRCLE_RULES on the graph of
files (--cycles). A new rule is a function added to its list.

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

# What a compiler may read as C or C++ (with the grammar and scanner rules,
# whose code is copied into their generated sources): a file of these
# suffixes anywhere under the root is a source, and so is any file the
# tree's includes or a build's units name, whatever its suffix.
SOURCE_SUFFIXES = ('.h', '.hh', '.hpp', '.hxx', '.h++', '.c', '.cc', '.cpp', '.cxx', '.c++', '.inl', '.inc', '.ipp',
                   '.tcc', '.ixx', '.m', '.mm', '.y', '.l')
INCLUDE_DIRECTIVES = ('include', 'include_next', 'import')
DIRECTIVE = re.compile(r'\s*#\s*([A-Za-z_]\w*)\s*(.*?)\s*$', re.S)
MACRO_DEFINITION = re.compile(r'([A-Za-z_]\w*)(\(([^)]*)\))?(?:\s+(.*))?$', re.S)
# A binding table names the header of a shared struct: struct A = B "path.h"
BINDING_HEADER = re.compile(r'^\s*struct\s.*"([^"]+\.h)"')
SKIPPED_FOLDERS = {'.git', '__pycache__'}
# A folder holding this file is a build tree (its generated sources are read
# through the build, not as the tree's).
BUILD_TREE_MARK = 'CMakeCache.txt'


from layer_table import Circle, Pattern, Table, read_table  # noqa: F401


# ---- The tree ----

class Tree:
    """The source tree as the check reads it: the files below root, where a
    file that overlay (root-relative path -> text) names is read with that
    text instead, or added. The check's own tests plant their faults in the
    real tree this way. With a build (use_build), the tree also holds what
    the build generates under its own path (build/generated/Runtime/... is
    Runtime/...), and names resolve through the build's include folders, as
    the compiler resolves them."""

    def __init__(self, root, overlay=None):
        # Real paths throughout: a file or folder reached through a link is
        # the file it links to, in that file's layer.
        self.root = os.path.realpath(root)
        self.overlay = dict(overlay or {})
        self.generated = []  # folders whose files are the tree's generated files
        self.include_dirs = [self.root]  # absolute, in the compiler's order
        self._files = None
        self._base = None
        self._directives = {}
        self._includes = {}
        self._macros = None
        self._closures = {}

    def use_build(self, build, commands):
        """Reads names as the build's compiler does: every include folder
        its units name, inside the tree or the build, in the order first
        named; generated files under the build's 'generated' folder."""
        build = os.path.realpath(build)
        generated = os.path.join(build, 'generated')
        if os.path.isdir(generated) and generated not in self.generated:
            self.generated.append(generated)
            self._base = self._files = self._macros = None
        for entry in commands:
            arguments = command_arguments(entry)
            directory = entry.get('directory', build)
            for i, argument in enumerate(arguments):
                folder = None
                for flag in ('-iquote', '-isystem', '-idirafter', '-I'):
                    if argument == flag and i + 1 < len(arguments):
                        folder = arguments[i + 1]
                    elif argument.startswith(flag) and len(argument) > len(flag):
                        folder = argument[len(flag):]
                    if folder is not None:
                        break
                if folder is None:
                    continue
                folder = os.path.realpath(os.path.join(directory, folder))
                inside = any(folder == base or folder.startswith(base + os.sep) for base in (self.root, build))
                if inside and folder not in self.include_dirs:
                    self.include_dirs.append(folder)
        self._includes.clear()
        self._closures.clear()

    def relative(self, absolute):
        """The tree's path of an absolute file path (a generated file's is
        its path inside the generated folder), or None for one outside; a
        link is the file it links to."""
        absolute = os.path.realpath(absolute)
        for base in self.generated:
            if absolute.startswith(base + os.sep):
                return os.path.relpath(absolute, base).replace(os.sep, '/')
        if absolute.startswith(self.root + os.sep):
            relative = os.path.relpath(absolute, self.root).replace(os.sep, '/')
            return None if in_build_tree(self.root, relative) else relative
        return None

    def files(self, table=None):
        """Root-relative paths of every source under the root (build trees
        left out), and of every file of the tree an include names."""
        if self._files is None:
            found = set(self._sources())
            todo = sorted(found)
            while todo:
                path = todo.pop()
                for _, target, _ in self.includes(table, path):
                    if target is not None and target not in found and self.is_in_root(target):
                        found.add(target)
                        todo.append(target)
            self._files = sorted(found)
        return self._files

    def _sources(self):
        """The files under the root that are sources by their suffix."""
        if self._base is None:
            found = set(p for p in self.overlay if p.endswith(SOURCE_SUFFIXES) or p.endswith('.bindings'))
            for folder, subfolders, names in os.walk(self.root):
                relative = os.path.relpath(folder, self.root).replace(os.sep, '/')
                prefix = '' if relative == '.' else relative + '/'
                subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS
                                       and not os.path.exists(os.path.join(folder, d, BUILD_TREE_MARK)))
                found.update(prefix + n for n in names if (n.endswith(SOURCE_SUFFIXES) or n.endswith('.bindings'))
                             and not self._alias(os.path.join(folder, n)))
            # What the build generates is the tree's too, each file under its
            # path inside the generated folder, placed by the same table.
            for base in (b for b in self.generated if os.path.basename(b) == 'generated'):
                for folder, subfolders, names in os.walk(base):
                    relative = os.path.relpath(folder, base).replace(os.sep, '/')
                    prefix = '' if relative == '.' else relative + '/'
                    found.update(prefix + n for n in names if n.endswith(SOURCE_SUFFIXES))
            self._base = sorted(found)
        return self._base

    def _alias(self, full):
        """Whether a file found by its name is a link to another file of the
        tree: that file is read, not the link."""
        if not os.path.islink(full):
            return False
        return self.relative(full) is not None

    def real(self, path):
        """The tree path of the file path names, through any link."""
        if path in self.overlay:
            return path
        full = self._disk_path(path)
        return (self.relative(full) or path) if full is not None else path

    def tops(self):
        """The folders at the top of the tree that hold sources."""
        return {p.split('/')[0] for p in self._sources() if '/' in p}

    def is_in_root(self, path):
        return path in self.overlay or os.path.isfile(os.path.join(self.root, path))

    def _disk_path(self, path):
        full = os.path.join(self.root, path)
        if os.path.isfile(full):
            return full
        for base in self.generated:
            candidate = os.path.join(base, path)
            if os.path.isfile(candidate):
                return candidate
        return None

    def exists(self, path):
        return path in self.overlay or self._disk_path(path) is not None

    def lines(self, path):
        if path in self.overlay:
            return self.overlay[path].splitlines()
        full = self._disk_path(path)
        if full is None:
            return []
        with open(full, encoding='utf-8', errors='replace') as f:
            return f.read().splitlines()

    def directives(self, path):
        if path not in self._directives:
            self._directives[path] = preprocessor_directives('\n'.join(self.lines(path)) + '\n')
        return self._directives[path]

    def macros(self, table=None):
        """Every macro a source of the tree defines: name -> [(parameters or
        None, body)]."""
        if self._macros is None:
            self._macros = collections.defaultdict(list)
            for path in self._sources():
                if path.endswith('.bindings'):
                    continue
                for _, name, rest in self.directives(path):
                    if name != 'define':
                        continue
                    match = MACRO_DEFINITION.match(rest)
                    if match:
                        parameters = [p.strip() for p in match.group(3).split(',')] if match.group(2) else None
                        self._macros[match.group(1)].append((parameters, (match.group(4) or '').strip()))
        return self._macros

    def includes(self, table, path):
        """The includes of a file: (line, tree path named, how), where how is
        'quoted', 'angle', 'macro NAME', 'unreadable NAME' (an include
        through a macro the tree defines that expands to no plain name) or
        'climbing' (a name that climbs out of the folder it is found from);
        a file outside the tree (<vector>) is left out."""
        if path not in self._includes:
            self._includes[path] = list(self._read_includes(path))
        return self._includes[path]

    def _read_includes(self, path):
        folder = os.path.dirname(path)
        if path.endswith('.bindings'):
            for number, line in enumerate(self.lines(path), 1):
                match = BINDING_HEADER.match(line)
                if match:
                    target = self.resolve(folder, match.group(1), quoted=True)
                    if target is not None:
                        yield number, target, 'quoted'
            return
        for number, directive, rest in self.directives(path):
            if directive not in INCLUDE_DIRECTIVES:
                continue
            how = None
            if not rest.startswith(('"', '<')):
                macro = re.match(r'[A-Za-z_]\w*', rest)
                if macro is None or macro.group(0) not in self.macros():
                    continue  # a library's macro (FT_FREETYPE_H): it names none of our files
                expansions = expand_macros(rest, self.macros())
                for text in expansions:
                    named = re.fullmatch(r'"([^"]+)"|<([^>]+)>', text)
                    if named is None:
                        yield number, None, 'unreadable ' + macro.group(0)
                        continue
                    quoted = named.group(1) is not None
                    name = named.group(1) if quoted else named.group(2).strip()
                    for target, climbing in self._resolve_all(folder, name, quoted):
                        yield number, target, 'climbing' if climbing else 'macro ' + macro.group(0)
                continue
            named = re.match(r'"([^"]*)"|<([^>]*)>', rest)
            if named is None:
                continue
            quoted = named.group(1) is not None
            name = named.group(1) if quoted else named.group(2)
            for target, climbing in self._resolve_all(folder, name, quoted):
                yield number, target, 'climbing' if climbing else ('quoted' if quoted else 'angle')

    def _resolve_all(self, folder, name, quoted):
        target = self.resolve(folder, name, quoted)
        if target is not None:
            yield target, False
        elif '..' in name.split('/'):
            # A name that climbs out of a folder and is not found: the
            # compiler may still find it through a folder the check does not
            # know (a build's), so it is named, not dropped.
            yield None, True

    def resolve(self, folder, name, quoted):
        """The tree path an include names, or None for one outside the tree.
        A quoted name is looked for beside the file first; then, as a name
        in angle brackets, in the include folders in order (the root is
        the first; with a build, the build's). A name from the root that no
        file has is generated into the build under its source's path
        (Runtime/Export/Generated/...)."""
        if quoted:
            beside = os.path.normpath(os.path.join(folder, name)).replace(os.sep, '/')
            if not beside.startswith('../') and self.exists(beside):
                return self.real(beside)
        for base in self.include_dirs:
            candidate = os.path.normpath(os.path.join(base, name))
            relative = self.relative(candidate)
            if relative is not None and self.exists(relative):
                return relative
        from_root = os.path.normpath(name).replace(os.sep, '/')
        if quoted and '/' not in name:
            # A bare name that is not beside the file is generated beside
            # it in the build (the grammar's header): its own folder.
            return None
        if not from_root.startswith('../') and '/' in from_root and from_root.split('/')[0] in self.tops():
            return from_root
        return None

    def closure(self, path):
        """Every file of the tree path includes, itself and through the
        files it includes."""
        if path not in self._closures:
            seen = {path}
            todo = [path]
            while todo:
                for _, target, _ in self.includes(None, todo.pop()):
                    if target is not None and target not in seen:
                        seen.add(target)
                        todo.append(target)
            self._closures[path] = seen
        return self._closures[path]


def in_build_tree(root, relative):
    """Whether a root-relative path lies in a build tree inside the root."""
    parts = relative.split('/')
    folder = root
    for part in parts[:-1]:
        folder = os.path.join(folder, part)
        if is_build_tree(folder):
            return True
    return False


@functools.lru_cache(maxsize=None)
def is_build_tree(folder):
    return os.path.exists(os.path.join(folder, BUILD_TREE_MARK))


SPECIAL_CHARACTERS = frozenset('\\\n/"\'')
PLAIN_RUN = re.compile(r'[^\\\n/"\']+')


def preprocessor_directives(text):
    """(line, name, rest) of each directive of a C or C++ text, read as the
    compiler reads it: lines joined where a backslash ends one, comments
    taken for a space (a comment before '#' included), string literals
    kept; line is the physical line the directive starts on."""
    if '#' not in text:
        return []
    logical = []
    current = []
    start = line = 1
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c not in SPECIAL_CHARACTERS:
            # A run of plain text, copied whole.
            plain = PLAIN_RUN.match(text, i)
            current.append(plain.group(0))
            i = plain.end()
            continue
        if c == '\\' and text.startswith('\n', i + 1):
            i += 2
            line += 1
        elif c == '\\' and text.startswith('\r\n', i + 1):
            i += 3
            line += 1
        elif c == '\n':
            logical.append((start, ''.join(current)))
            current = []
            line += 1
            start = line
            i += 1
        elif text.startswith('//', i):
            # To the end of the line; a backslash there carries it on.
            j = i
            while j < n and text[j] != '\n':
                if text[j] == '\\' and text.startswith('\n', j + 1):
                    line += 1
                    j += 1
                j += 1
            current.append(' ')
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            line += text.count('\n', i, j)
            current.append(' ')
            i = j
        elif c in '"\'' and not (c == '\'' and i > 0 and text[i - 1].isalnum()):
            raw = c == '"' and re.match(r'(?:u8|u|U|L)?R$', ''.join(current[-3:])[-3:] or '') is not None
            if raw:
                delimiter = re.match(r'[^()\\\s]{0,16}\(', text[i + 1:])
                if delimiter:
                    close = ')' + delimiter.group(0)[:-1] + '"'
                    j = text.find(close, i + 1)
                    j = n if j < 0 else j + len(close)
                    current.append(text[i:j].replace('\n', ' '))
                    line += text.count('\n', i, j)
                    i = j
                    continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n) if j < n and text[j] == c else j
            current.append(text[i:j])
            i = j
        else:
            current.append(c)
            i += 1
    if current:
        logical.append((start, ''.join(current)))
    found = []
    for number, content in logical:
        match = DIRECTIVE.match(content)
        if match and content.lstrip().startswith('#'):
            found.append((number, match.group(1), match.group(2)))
    return found


def expand_macros(text, macros, depth=0):
    """Every text an include's macro expands to, with the definitions the
    tree gives (a name defined twice gives each): object-like and
    function-like macros, '#' making a string and '##' pasting."""
    if depth > 16:
        return [text]
    match = None
    for candidate in re.finditer(r'[A-Za-z_]\w*', text):
        if candidate.group(0) in macros:
            match = candidate
            break
    if match is None:
        return [re.sub(r'\s*([<>/.])\s*', r'\1', text.strip()) if text.strip().startswith('<') else text.strip()]
    results = []
    for parameters, body in macros[match.group(0)]:
        after = match.end()
        if parameters is None:
            replaced = text[:match.start()] + body + text[after:]
        else:
            opened = re.match(r'\s*\(', text[after:])
            if opened is None:
                continue
            depth_of = 0
            arguments = ['']
            position = after + opened.end()
            while position < len(text):
                c = text[position]
                if c == '(':
                    depth_of += 1
                elif c == ')':
                    if depth_of == 0:
                        break
                    depth_of -= 1
                if c == ',' and depth_of == 0:
                    arguments.append('')
                else:
                    arguments[-1] += c
                position += 1
            values = dict(zip([p for p in parameters if p], [a.strip() for a in arguments]))
            expanded = re.sub(r'#\s*([A-Za-z_]\w*)', lambda m: '"%s"' % values[m.group(1)] if m.group(1) in values else m.group(0), body)
            expanded = re.sub(r'[A-Za-z_]\w*', lambda m: values.get(m.group(0), m.group(0)), expanded)
            expanded = re.sub(r'\s*##\s*', '', expanded)
            replaced = text[:match.start()] + expanded + text[position + 1:]
        results.extend(expand_macros(replaced, {k: v for k, v in macros.items() if k != match.group(0)}, depth + 1))
    return results or [text]


def command_arguments(entry):
    return entry.get('arguments') or shlex.split(entry.get('command', ''))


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


# ---- Reading a build's objects ----

class ElfObject:
    """The parts of a relocatable ELF object (64-bit, little-endian) the check
    reads: its sections, its symbols, and the relocations of its loaded
    sections. Anything else (a precompiled header) is not an object."""

    def __init__(self, path):
        self.sections = []  # (name, type, flags, info, link, offset, size)
        self.symbols = []  # (name, bind, type, section, value, size)
        self.relocations = collections.defaultdict(list)  # section -> [(offset, symbol, type, addend)]
        self.path = path
        with open(path, 'rb') as f:
            self._read(f)

    def section_bytes(self, index):
        _, kind, _, _, _, offset, size = self.sections[index]
        if kind == 8:  # SHT_NOBITS
            return b''
        with open(self.path, 'rb') as f:
            f.seek(offset)
            return f.read(size)

    @staticmethod
    def is_object(path):
        try:
            with open(path, 'rb') as f:
                head = f.read(18)
        except OSError:
            return False
        return len(head) == 18 and head[:4] == b'\x7fELF' and head[4] == 2 and head[5] == 1 \
            and struct.unpack_from('<H', head, 16)[0] == 1  # ET_REL

    def _read(self, f):
        header = f.read(64)
        shoff, = struct.unpack_from('<Q', header, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from('<HHH', header, 0x3A)
        f.seek(shoff)
        first = struct.unpack('<IIQQQQIIQQ', f.read(shentsize))
        if shnum == 0:
            shnum = first[5]
        if shstrndx == 0xFFFF:
            shstrndx = first[6]
        f.seek(shoff)
        raw = f.read(shentsize * shnum)
        headers = [struct.unpack_from('<IIQQQQIIQQ', raw, i * shentsize) for i in range(shnum)]

        def data(index):
            h = headers[index]
            if h[1] == 8:  # SHT_NOBITS
                return b''
            f.seek(h[4])
            return f.read(h[5])

        names = data(shstrndx)
        for h in headers:
            name = names[h[0]:names.index(b'\0', h[0])].decode('utf-8', 'replace')
            self.sections.append((name, h[1], h[2], h[7], h[6], h[4], h[5]))
        symtab = next((i for i, h in enumerate(headers) if h[1] == 2), None)  # SHT_SYMTAB
        if symtab is None:
            return
        strings = data(headers[symtab][6])
        extended = next((data(i) for i, h in enumerate(headers) if h[1] == 18 and h[6] == symtab), None)
        table = data(symtab)
        for i in range(len(table) // 24):
            name_at, info, _, shndx, value, size = struct.unpack_from('<IBBHQQ', table, i * 24)
            if shndx == 0xFFFF and extended is not None:  # SHN_XINDEX
                shndx, = struct.unpack_from('<I', extended, i * 4)
            elif shndx >= 0xFF00:
                shndx = SHN_SPECIAL  # absolute, common: no section of the object
            name = strings[name_at:strings.index(b'\0', name_at)].decode('utf-8', 'replace') if name_at else ''
            self.symbols.append((name, info >> 4, info & 0xF, shndx, value, size))
        for index, h in enumerate(headers):
            # SHT_RELA of a section that is loaded (SHF_ALLOC): debug sections left out.
            if h[1] == 4 and h[7] < len(headers) and headers[h[7]][2] & 0x2:
                rela = data(index)
                self.relocations[h[7]].extend(
                    (offset, info >> 32, info & 0xFFFFFFFF, addend) for offset, info, addend in struct.iter_unpack('<QQq', rela))


STB_LOCAL, STB_GLOBAL, STB_WEAK, STB_GNU_UNIQUE = 0, 1, 2, 10
STT_SECTION, STT_FILE = 3, 4
SHF_GROUP = 0x200
SHN_UNDEF = 0
SHN_SPECIAL = -1
# The functions a unit's compiler writes for the whole unit: its static
# initialisation and destruction, and the destructors it registers for
# static arrays.
UNIT_FUNCTION = re.compile(r'_GLOBAL__sub_[ID]_|(_Z\d+)?__static_initialization_and_destruction_|__tcf_\d+$')
# x86-64 relocations relative to the instruction (PC32, PLT32, GOTPCREL and
# its relaxable forms): the address they name is past their own 4 bytes.
PC_RELATIVE = {2, 4, 9, 41, 42}


def unity_members(path):
    """The sources a batched unit includes, each with the unit's line that
    includes it."""
    members = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            match = re.match(r'\s*#\s*include\s*"([^"]+)"', line)
            if match:
                members.append((number, match.group(1)))
    return members


def object_of(entry):
    """The object file a compile command writes (its -o argument)."""
    arguments = command_arguments(entry)
    for i, argument in enumerate(arguments[:-1]):
        if argument == '-o':
            return arguments[i + 1]
    return None


def is_precompiled_header(entry, output):
    return output.endswith(('.gch', '.pch')) or '-x c++-header' in ' '.join(command_arguments(entry))


def member_path(tree, build, source):
    """The tree's path of a compiled source (a generated one's is its path
    inside the build's generated folder, or the build), or None for a file
    outside both."""
    return tree.relative(os.path.abspath(source))


class BuildRead:
    """What the check read of a build: every file each source's compile
    opened, and every object, for what runs before main and what each
    layer defines."""

    def __init__(self):
        self.compiled = 0  # objects the build's compile commands write (precompiled headers left out)
        self.objects = 0  # objects read
        self.tests = 0  # of them, objects of tests only (read for what runs before main only)
        self.batches = 0
        self.unread = []  # (object, why)
        self.openings = []  # (source, [files of the tree its compile opened, in order])
        self.elves = []  # (object, ElfObject, [(line, member)], {member: tree path}, layer or None for a test)


def read_dependencies(build):
    """{object (absolute): [files its compile opened, absolute, in the order
    first opened] or None when its dependencies are out of date}: the
    dependency files the compiler wrote, as Ninja keeps them (ninja -t deps),
    or beside each object (object.d)."""
    found = {}
    if os.path.exists(os.path.join(build, 'build.ninja')):
        try:
            output = subprocess.run(['ninja', '-C', build, '-t', 'deps'], capture_output=True, text=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError) as error:
            raise SystemExit('%s: cannot read the build\'s dependencies (ninja -t deps): %s' % (build, error))
        current = None
        for line in output.splitlines():
            if line.startswith('    ') and current is not None:
                if found[current] is not None:
                    found[current].append(os.path.normpath(os.path.join(build, line.strip())))
            elif line and not line.startswith(' '):
                target, _, rest = line.partition(': #deps')
                current = os.path.normpath(os.path.join(build, target))
                found[current] = None if '(STALE)' in rest else []
    return found


def built_by_default(build):
    """The objects (absolute) the build's default target compiles, or None
    when the build does not say (no build.ninja): then every object its
    compile commands name. An object of a target left out of the default
    build (the benchmarks of CI's plain build) is not the build's until
    something asks for it."""
    if not os.path.exists(os.path.join(build, 'build.ninja')):
        return None
    try:
        output = subprocess.run(['ninja', '-C', build, '-t', 'commands', 'all'], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise SystemExit("%s: cannot read the build's commands (ninja -t commands): %s" % (build, error))
    objects = set()
    for line in output.splitlines():
        match = re.search(r'\s-o\s+(\S+)', line)
        if match:
            objects.add(os.path.normpath(os.path.join(build, match.group(1))))
    return objects


def read_depfile(obj, directory):
    for candidate in (obj + '.d', os.path.splitext(obj)[0] + '.d'):
        if os.path.isfile(candidate):
            with open(candidate, encoding='utf-8', errors='replace') as f:
                text = f.read().replace('\\\n', ' ')
            first = text.split('\n\n')[0]
            _, _, names = first.partition(': ')
            return [os.path.normpath(os.path.join(directory, n.replace('\\ ', ' '))) for n in re.split(r'(?<!\\)\s+', names) if n]
    return None


def read_commands(build):
    commands_path = os.path.join(build, 'compile_commands.json')
    if not os.path.exists(commands_path):
        raise SystemExit('%s: no compile_commands.json (configure the build first)' % build)
    with open(commands_path, encoding='utf-8') as f:
        return json.load(f)


def use_build(tree, build):
    """Reads the tree's names as the build's compiler does."""
    build = os.path.realpath(build)
    tree.use_build(build, read_commands(build))
    if build not in tree.generated:
        tree.generated.append(build)


def read_build(tree, build, table):
    """The sources a build compiled, each as a Unit (tests left out): an
    object of one source as it is, a batched object source by source; and
    every file each source's compile opened. Every object the build
    compiled is read, or named unread."""
    build = os.path.abspath(build)
    commands = read_commands(build)
    use_build(tree, build)
    dependencies = read_dependencies(build)
    default = built_by_default(build)
    read = BuildRead()
    for entry in commands:
        output = entry.get('output') or object_of(entry)
        if output is None or is_precompiled_header(entry, output):
            continue
        directory = entry.get('directory', build)
        obj = os.path.normpath(os.path.join(directory, output))
        shown = os.path.relpath(obj, build)
        if default is not None and obj not in default and not ElfObject.is_object(obj):
            continue  # of a target the default build leaves out, and not built
        read.compiled += 1
        if not ElfObject.is_object(obj):
            read.unread.append((shown, 'not built' if not os.path.exists(obj) else 'no object of this machine'))
            continue
        source = os.path.normpath(os.path.join(directory, entry['file']))
        batched = re.search(r'unity_\d+_c(xx)?\.c(xx)?$', source) is not None
        members = unity_members(source) if batched else [(0, source)]
        paths = {m: member_path(tree, build, m) for _, m in members}
        outside = [m for m, p in paths.items() if p is None]
        if outside:
            read.unread.append((shown, 'compiled from %s, which is outside this tree and its build (a build of another '
                                'checkout?)' % outside[0]))
            continue
        opened = dependencies.get(obj, []) if obj in dependencies else read_depfile(obj, directory)
        if opened is None:
            read.unread.append((shown, 'no record of the files its compile opened (build it again)'))
            continue
        read_openings(read, tree, members, paths, opened)
        read.objects += 1
        layers = {table.place(p) for p in paths.values() if '/Tests/' not in '/' + p and table.place(p) is not None}
        if not layers:
            read.tests += 1
        elif len(layers) > 1:
            read.unread.append((shown, "a batch of sources of %s: a layer's library batches its own sources only"
                                % ', '.join(sorted(table.describe(l) for l, _ in layers))))
            continue
        read.batches += batched
        read.elves.append((shown, ElfObject(obj), members, paths, next(iter(layers)) if layers else None))
    return read


def read_openings(read, tree, members, paths, opened):
    """Gives each source of a unit the files first opened after it and
    before the next source: those its own includes opened. What the unit
    opens before its first source (its forced includes) is the build's."""
    index_of = {os.path.normpath(m): paths[m] for _, m in members}
    current = None
    files = []
    for path in opened:
        if path in index_of:
            if current is not None:
                read.openings.append((current, files))
            current, files = index_of[path], []
            continue
        relative = tree.relative(path)
        if current is not None and relative is not None and relative not in files:
            files.append(relative)
    if current is not None:
        read.openings.append((current, files))


def demangle(names):
    if not names:
        return {}
    output = subprocess.run(['c++filt'], input='\n'.join(names), capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, output)) if len(output) == len(names) else {n: n for n in names}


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


# ---- What runs before main ----

# The sections whose entries the loader calls before main.
INIT_SECTION = re.compile(r'\.(?:init_array|preinit_array|ctors)(?:\.\d+)?$')
# A hook table's function (SetThingHooks, GetThingHooks, InstallRuntimeHooks)
# or a registry's entry (RegisterClass, InstallThing): the function's own
# name, its class and parameters left out.
INSTALLING_FUNCTION = re.compile(r'^(?:\w*Hooks|Install[A-Z_]\w*|Register[A-Z_]\w*)$')
# A hook table's pointer, written by a setter the compiler wrote in place.
HOOK_VARIABLE = re.compile(r'Hooks\b')
STT_OBJECT, STT_FUNC = 1, 2


def unqualified(demangled):
    """A demangled function's own name: 'Foo::SetBarHooks(Bar const*)' ->
    'SetBarHooks'; a template's arguments and a lambda's braces left out."""
    name = demangled.split('(')[0]
    depth = 0
    cut = []
    for c in name:
        if c == '<':
            depth += 1
        elif c == '>':
            depth -= 1
        elif depth == 0:
            cut.append(c)
    return ''.join(cut).split('::')[-1].strip()


class CodeGraph:
    """Who calls whom among the functions of a build's objects, and which
    variables each uses: a node is (object index, symbol index), one per
    place (of two names for one function, the first); a global name leads
    to its definitions in any object."""

    def __init__(self, elves):
        self.elves = elves
        self.targets = {}  # node -> [(offset, kind, value)]: kind 'node' (a node) or 'name' (a global name)
        self.uses = {}  # node -> [(offset, name)]: names it uses without calling (a variable, a function's address)
        self.definers = collections.defaultdict(list)  # global name -> nodes
        self.starts = []  # nodes the loader calls before main
        self.canonical = {}  # (object, symbol) -> node
        for number, (_, elf, _, _, _) in enumerate(elves):
            self._read(number, elf)

    def _read(self, number, elf):
        extents = collections.defaultdict(list)
        first_at = {}
        for index, (name, bind, kind, section, value, size) in enumerate(elf.symbols):
            if section > SHN_UNDEF and kind in (STT_FUNC, STT_OBJECT):
                node = first_at.setdefault((section, value, kind), (number, index))
                self.canonical[(number, index)] = node
                if node == (number, index):
                    extents[section].append((value, value + max(size, 1), index))
                if bind != STB_LOCAL and name:
                    self.definers[name].append(node)

        starts = {}
        for section in extents:
            extents[section].sort()
            starts[section] = [span[0] for span in extents[section]]

        def enclosing(section, address):
            # The spans that begin at or before address, nearest first: a
            # function or variable lies inside few others (none, mostly).
            spans = extents.get(section)
            if not spans:
                return None
            at = bisect.bisect_right(starts[section], address)
            found = [span for span in spans[max(0, at - 8):at] if span[0] <= address < span[1]]
            return (number, min(found, key=lambda span: span[1] - span[0])[2]) if found else None

        init_sections = {i for i, s in enumerate(elf.sections) if INIT_SECTION.match(s[0])}
        for section, relocations in elf.relocations.items():
            code = elf.section_bytes(section) if elf.sections[section][2] & 0x4 else b''  # SHF_EXECINSTR
            for offset, symbol, relocation, addend in relocations:
                name, bind, kind, target_section, value, size = elf.symbols[symbol]
                if target_section == SHN_UNDEF:
                    target = ('name', name) if name else None
                elif kind == STT_SECTION:
                    found = enclosing(target_section, addend + (4 if relocation in PC_RELATIVE else 0))
                    target = None if found is None else ('node', found)
                elif target_section == SHN_SPECIAL or (number, symbol) not in self.canonical:
                    target = None
                else:
                    target = ('node', self.canonical[(number, symbol)])
                if target is None:
                    continue
                if section in init_sections:
                    self.starts.append(target if target[0] == 'node' else ('name', target[1]))
                    continue
                source = enclosing(section, offset)
                if source is None:
                    continue
                # Code runs what it calls or jumps to (call and jmp with a
                # 32-bit offset, or through the global offset table), and
                # uses the variables it names; the address of a function
                # it only takes (to register a benchmark, say) is not run.
                called = relocation in PC_RELATIVE and offset >= 1 and (
                    code[offset - 1] in (0xE8, 0xE9) or (offset >= 2 and code[offset - 2] == 0xFF and code[offset - 1] in (0x15, 0x25)))
                if called or (target[0] == 'node' and self.kind(target[1]) == STT_OBJECT):
                    self.targets.setdefault(source, []).append((offset, target[0], target[1]))
                elif target[0] == 'name':
                    self.uses.setdefault(source, []).append((offset, target[1]))

    def start_nodes(self):
        nodes = set()
        for kind, value in self.starts:
            nodes.update([value] if kind == 'node' else self.definers.get(value, ())[:1])
        return sorted(nodes)

    def name(self, node):
        return self.elves[node[0]][1].symbols[node[1]][0]

    def kind(self, node):
        return self.elves[node[0]][1].symbols[node[1]][2]

    def next_nodes(self, node):
        """(offset in node, node) of what a function calls, and of the
        variables it uses; a variable leads nowhere (a table of functions,
        a class's virtual table: what it holds is not run by being there)."""
        if self.kind(node) != STT_FUNC:
            return
        for offset, value in self.uses.get(node, ()):
            for definer in self.definers.get(value, ())[:1]:
                if self.kind(definer) == STT_OBJECT:
                    yield offset, definer
        for offset, kind, value in self.targets.get(node, ()):
            if kind == 'node':
                yield offset, value
            else:
                # A name this object defines too is its own copy (an inline
                # function the unit kept); else any object's.
                definers = self.definers.get(value, ())
                own = [d for d in definers if d[0] == node[0]]
                for definer in (own or definers[:1]):
                    yield offset, definer


def member_of_node(graph, node):
    """The source a function or variable was written for: the object's one
    source; of a batched unit, whose sources are compiled as one object,
    the one source whose text names it, or None when not one alone does."""
    shown, elf, members, paths, _ = graph.elves[node[0]]
    if len(members) == 1:
        return paths[members[0][1]]
    name = unqualified(demangle([graph.name(node)]).get(graph.name(node), '').replace('(anonymous namespace)::', ''))
    if re.match(r'[A-Za-z_]\w*$', name):
        naming = [paths[m] for _, m in members if re.search(r'\b%s\b' % name, read_text(m))]
        if len(naming) == 1:
            return naming[0]
    return None


def describe_object(graph, number):
    """An object by its sources: its one source, or a batch's all."""
    shown, _, members, paths, _ = graph.elves[number]
    if len(members) == 1:
        return paths[members[0][1]]
    return 'one of %s (%s)' % (shown, ', '.join(sorted(paths.values())))


@functools.lru_cache(maxsize=None)
def read_text(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def installing_source(graph, path, offsets):
    """The source whose code a path from a start runs: the first function
    on it written for one source; in a unit's initialisation (one function
    for all its sources, which initialises them in order), the source of
    the nearest variable the step's code initialises."""
    start = path[0]
    for position, node in enumerate(path[1:], 1):
        if node[0] != start[0]:
            break
        if not UNIT_FUNCTION.match(graph.name(node) or '') and graph.kind(node) == STT_FUNC:
            return member_of_node(graph, node)
    # Inside the unit's initialisation: the variables it names around the
    # step, nearest before it first.
    for position, node in enumerate(path[:-1]):
        if not UNIT_FUNCTION.match(graph.name(node) or '') or node[0] != start[0]:
            continue
        step = offsets[position + 1]
        variables = [(offset, target) for offset, target in graph.next_nodes(node)
                     if graph.kind(target) == STT_OBJECT and target[0] == start[0]]
        before = [t for o, t in sorted(variables) if o <= step]
        after = [t for o, t in sorted(variables) if o > step]
        for target in list(reversed(before)) + after:
            member = member_of_node(graph, target)
            if member is not None:
                return member
    return member_of_node(graph, start)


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


# ---- Names a higher layer can take over ----

SHN_COMMON = 0xFFF2


def definitions(elf):
    """The global functions and variables an object defines for the link
    to choose among, each with whether it is weak: a shared copy of an
    inline function or a template (in a section group, one the linker keeps
    of many alike) is no such definition."""
    found = {}
    for name, bind, kind, section, value, size in elf.symbols:
        if not name or bind not in (STB_GLOBAL, STB_WEAK) or kind not in (STT_FUNC, STT_OBJECT):
            continue
        if section in (SHN_UNDEF, SHN_SPECIAL) or elf.sections[section][2] & SHF_GROUP:
            continue
        found[name] = bind == STB_WEAK or found.get(name, False)
    return found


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
        for name, weak in definitions(elf).items():
            definers[name].append((layer, source, weak))
    findings = []
    for name, places in sorted(definers.items()):
        for low, low_source, weak in places:
            for high, high_source, _ in places:
                if high[0] > low[0] or (high[0] == low[0] and low[1] is not None and high[1] != low[1]):
                    findings.append((low_source, name, weak, high_source, high))
    names = demangle(sorted({f[1] for f in findings}))
    return ['%s: defines %s%s, which %s of %s defines again: a higher layer would take it over'
            % (low, names.get(name, name), ' (weak)' if weak else '', high_source, table.describe(high[0]))
            for low, name, weak, high_source, high in findings]


BUILD_RULES = [rule_readable_objects, rule_compiled_includes, rule_overridable_definitions, rule_static_installers]


def check_symbols(tree, build, table):
    read = read_build(tree, build, table)
    findings = [finding for rule in BUILD_RULES for finding in rule(read, table, tree)]
    return findings, read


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
