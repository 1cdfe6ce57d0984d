"""Reading a build's objects: which sources each object was compiled from
(compile_commands.json; a batched object is its unit's sources), what each
compile opened (the dependency files), the ELF objects' symbols and
relocations, who calls whom among their functions (for what runs before
main) and what each defines for the link to choose among."""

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

        def section_target(section, addend, pc_relative):
            if not pc_relative:
                return enclosing(section, addend)
            # A relative field ends its instruction only when nothing follows
            # it: an immediate after it (cmpq $0, x(%rip)) moves the addend
            # back by its size, up to four bytes, and the address read as if
            # it did not lands in the variable before. A variable is mostly
            # reached at its start, so a start within that reach is the one.
            at = starts.get(section, [])
            for back in range(4, 9):
                place = bisect.bisect_left(at, addend + back)
                if place < len(at) and at[place] == addend + back:
                    return enclosing(section, addend + back)
            return enclosing(section, addend + 4)

        init_sections = {i for i, s in enumerate(elf.sections) if INIT_SECTION.match(s[0])}
        for section, relocations in elf.relocations.items():
            code = elf.section_bytes(section) if elf.sections[section][2] & 0x4 else b''  # SHF_EXECINSTR
            for offset, symbol, relocation, addend in relocations:
                name, bind, kind, target_section, value, size = elf.symbols[symbol]
                if target_section == SHN_UNDEF:
                    target = ('name', name) if name else None
                elif kind == STT_SECTION:
                    found = section_target(target_section, addend, relocation in PC_RELATIVE)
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


# ---- Names a higher layer can take over ----

SHN_COMMON = 0xFFF2


def definitions(elf):
    """The global functions and variables an object defines for the link
    to choose among, each with how it binds: 'strong', 'weak', or 'shared'
    (a copy of an inline function or a template in a section group, one the
    linker keeps of many alike, and gives way to any definition outside a
    group: a higher layer's own body for it takes every caller's)."""
    found = {}
    for name, bind, kind, section, value, size in elf.symbols:
        if not name or bind not in (STB_GLOBAL, STB_WEAK) or kind not in (STT_FUNC, STT_OBJECT):
            continue
        if section in (SHN_UNDEF, SHN_SPECIAL):
            continue
        binding = 'shared' if elf.sections[section][2] & SHF_GROUP else 'weak' if bind == STB_WEAK else 'strong'
        if found.get(name) != 'weak':
            found[name] = binding
    return found


def weak_references(elf):
    """The names an object asks for weakly: the link leaves one nobody
    defines at zero instead of refusing it, so a layer linked alone passes
    with it, and the whole program then calls whatever defines it."""
    return {name for name, bind, kind, section, value, size in elf.symbols
            if name and bind == STB_WEAK and section == SHN_UNDEF}
