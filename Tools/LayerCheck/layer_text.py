"""Reading the tree's text as the compiler reads it: every source under the
root (and what a build generates), every include in every spelling (lines
continued, comments before the directive, macros the tree defines, any
suffix), names found as the build's compiler finds them, real paths
through links."""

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
