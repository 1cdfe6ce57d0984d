"""The whole layer check, as make test runs it: on small trees the compiler
builds, every spelling that once passed fails it, the same tree without
them passes, and a build read short fails; on the real tree with faults
planted in it, each is refused. The small tree and its table here are the
fixtures of every module's tests (test_layer_*.py)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..'))
import layer_check  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))
# The build whose calls the real tree is checked with (make test gives its own).
BUILD = os.environ.get('QUARN_LAYER_CHECK_BUILD')

TABLE = """# Layers

| Layer | Name | Paths |
|---|---|---|
| 0 | Base | `Base/` |
| 1 | Kits | `Kits/<kit>/` |
| 2 | Low | `Core/Low/` |
| 3 | High | `Core/`, `Core/*/Tests/Whole/` |
| 4 | Shell | `Shell/` |

| Files | Layer | Why |
|---|---|---|
| `Core/Low/Odd.*` | 3 | It serves the high layer. |
| `Shell/Harness.h` | any test | Tests stand the shell up. |

## Circles

### The camera and its lights

Files (4):
- `Core/`: `Camera`, `Lens`, `Light`
- `Core/Flare`

| Closed by | Why |
|---|---|
| `Core/Camera` <-> `Core/Light` | The camera lists its lights, a light names its camera. |
| `Core/Flare` -> `Core/Camera` | A flare draws for its camera. |

## After
"""

# A tree that follows the table.
CLEAN = {
    'Base/Clock.h': '#include FT_FREETYPE_H\n',
    'Kits/Audio/Mixer.h': '#include "Base/Clock.h"\n',
    'Kits/Audio/Mixer.cpp': '#include "Kits/Audio/Mixer.h"\n#include "Voice.h"\n',
    'Kits/Audio/Voice.h': '',
    'Core/Low/Math.h': '#include "Base/Clock.h"\n#include <vector>\n#include <Base/Clock.h>\n',
    'Core/Low/Odd.h': '#include "Core/Camera.h"\n',
    'Core/Camera.h': '#include "Core/Low/Math.h"\n',
    'Core/Low/Tests/MathTests.cpp': '#include "Core/Low/Math.h"\n#include "Shell/Harness.h"\n',
    'Core/Low/Tests/Whole/PlayerTests.cpp': '#include "Core/Camera.h"\n',
    'Core/Bindings.bindings': 'struct Vec = Vec "Core/Low/Math.h"\n',
    'Core/Grammar.y': '%{\n#include "Core/Low/Math.h"\n%}\n',
    'Shell/Harness.h': '#include "Core/Camera.h"\n',
    'Shell/Main.cpp': '#include "Shell/Harness.h"\n',
    'Core/Light.h': '',
    'Core/Light.cpp': '#include "Core/Light.h"\n#include "Core/Camera.h"\n',
    'Core/Camera.cpp': '#include "Core/Camera.h"\n#include "Core/Light.h"\n#include "Core/Lens.h"\n',
    'Core/Lens.h': '',
    'Core/Lens.hh': '',
    'Core/Lens.cpp': '#include "Core/Lens.h"\n#include "Core/Flare.h"\n',
    'Core/Flare.h': '',
    'Core/Flare.cpp': '#include "Core/Flare.h"\n#include "Core/Camera.h"\n',
}


def line_of(text):
    """The line of the toy LAYERS.md that starts with text."""
    return next(number for number, line in enumerate(TABLE.splitlines(), 1) if line.startswith(text))


CIRCLE = 'circle "The camera and its lights" (LAYERS.md:%d)' % line_of('### The camera')


def write_tree(root, files, table=TABLE):
    with open(os.path.join(root, 'LAYERS.md'), 'w') as f:
        f.write(table)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(text)


def toy_table():
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {})
        return layer_check.read_table(os.path.join(root, 'LAYERS.md'))


def toy_tree(changes):
    """The clean toy tree with changes, as an overlay: nothing on disk."""
    files = dict(CLEAN)
    files.update(changes)
    return layer_check.Tree(tempfile.gettempdir() + '/no-such-quarn-tree', files)


def circle_findings(tree, table, complete=False):
    """The circle rules on the includes, as if every call had been read
    (complete) or not."""
    reading = layer_check.CircleReading(layer_check.read_file_graph(tree, table), table, complete)
    return [finding for rule in layer_check.CIRCLE_RULES for finding in rule(reading)]


def compile_tree(root, sources, batches=(), extra=(), targets=None):
    """Writes and compiles sources into root/build, one object each, and each
    batch (a list of sources) as one unit, as the build batches a library;
    writes the compile_commands.json a build writes and returns the build
    folder. A unit whose first source targets names is compiled into that
    target's folder, as the build places a library's objects."""
    build = os.path.join(root, 'build')
    os.makedirs(build, exist_ok=True)
    commands = []
    for path, text in sources.items():
        source = os.path.join(root, path)
        os.makedirs(os.path.dirname(source), exist_ok=True)
        with open(source, 'w') as f:
            f.write(text)
    batched = {path for batch in batches for path in batch}
    units = [[path] for path in sources if path not in batched] + [list(batch) for batch in batches]
    for number, unit in enumerate(units):
        if len(unit) == 1:
            source, flags = os.path.join(root, unit[0]), []
        else:
            cxx = unit[0].endswith('.cpp')
            source = os.path.join(build, ('unity_%d_cxx.cxx' if cxx else 'unity_%d_c.c') % number)
            with open(source, 'w') as f:
                for path in unit:
                    f.write('#include "%s"\n' % os.path.join(root, path))
            flags = ['-O2']
        output = 'unit_%d.o' % number
        if targets and unit[0] in targets:
            output = 'CMakeFiles/%s.dir/%s' % (targets[unit[0]], output)
            os.makedirs(os.path.join(build, os.path.dirname(output)), exist_ok=True)
        compiler = 'g++' if source.endswith(('.cpp', '.cxx')) else 'gcc'
        arguments = [compiler, '-I' + root, '-I' + os.path.join(build, 'generated'), '-DFT_FREETYPE_H=<stddef.h>'] + list(extra) + flags
        # The dependency file every build writes: what the compile opened.
        subprocess.run(arguments + ['-MD', '-MF', os.path.join(build, output + '.d'), '-c', source, '-o', os.path.join(build, output)],
                       check=True)
        commands.append({'directory': build, 'file': source, 'output': output, 'arguments': arguments + ['-c', source, '-o', output]})
    # A precompiled header is in the compile commands too, and is no object.
    with open(os.path.join(build, 'pch.h.gch'), 'wb') as f:
        f.write(b'gpch' + bytes(64))
    commands.append({'directory': build, 'file': os.path.join(root, 'Shell/Pch.c'), 'output': 'pch.h.gch', 'command': 'gcc'})
    with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
        json.dump(commands, f)
    return build

def whole_check(root, build, table_text=TABLE):
    """What make test runs on a tree and its build: the includes read as
    the build's compiler finds names, and the build's objects."""
    table = layer_check.read_table(os.path.join(root, 'LAYERS.md'))
    tree = layer_check.Tree(root)
    layer_check.use_build(tree, build)
    findings = layer_check.check_includes(tree, table)
    symbols, read = layer_check.check_symbols(layer_check.Tree(root), build, table)
    return findings + symbols, read


# The spellings that once compiled and passed the check, each planted in a
# small tree the compiler builds (sources: name -> text); the check must
# fail on each with the finding named, whether it reads the spelling from
# the text or learns it from what the compiler opened.
CAMERA = {'Core/Camera.c': 'int CameraCount(void) { return 2; }\n'}
SPELLINGS = [
    ("a climbing name found only through the build's generated folder",
     {'Core/Low/Deep/Vector.cpp': '#include "../../Core/Camera.h"\n'},
     'Core/Low/Deep/Vector.cpp:1: includes Core/Camera.h of High (3) from Low (2)'),
    ('a climbing name in angle brackets', {'Core/Low/Vector.cpp': '#include <../../Core/Camera.h>\n'},
     'Core/Low/Vector.cpp:1: includes <Core/Camera.h> of High (3) from Low (2)'),
    ('a comment before the directive', {'Core/Low/Vector.cpp': '/* the camera */ #include "Core/Camera.h"\n'},
     'Core/Low/Vector.cpp:1: includes Core/Camera.h of High (3) from Low (2)'),
    ('a line continued inside the directive', {'Core/Low/Vector.cpp': '#inc\\\nlude \\\n"Core/Camera.h"\n'},
     'Core/Low/Vector.cpp:1: includes Core/Camera.h of High (3) from Low (2)'),
    ('a function-like macro', {'Core/Low/Vector.cpp': '#define HEADER_OF(name) <Core/name.h>\n#include HEADER_OF(Camera)\n'},
     'Core/Low/Vector.cpp:2: includes Core/Camera.h (macro HEADER_OF) of High (3) from Low (2)'),
    ('a header named .hh', {'Core/Low/Vector.cpp': '#include "Core/Low/Shape.hh"\n', 'Core/Low/Shape.hh': '#include "Core/Camera.h"\n'},
     'Core/Low/Shape.hh:1: includes Core/Camera.h of High (3) from Low (2)'),
    ('a folder the table does not name', {'Core/Low/Vector.cpp': '#include "Shared/Bridge.h"\n', 'Shared/Bridge.h': '#include "Core/Camera.h"\n'},
     'Shared/Bridge.h: a source in no layer of LAYERS.md (give its folder a layer)'),
    ('a macro named outside the tree', {'Core/Low/Vector.cpp': '#include <names.h>\n#include CAMERA_HEADER\n'},
     'Core/Low/Vector.cpp: its compile opens Core/Camera.h, of High (3) from Low (2), which no include the check reads leads to '
     '(spell the include plainly)'),
    ('a weak definition the higher layer overrides',
     dict(CAMERA, **{'Core/Low/Math.c': '__attribute__((weak)) int CameraCount(void) { return 0; }\n'}),
     'Core/Low/Math.c: defines CameraCount (weak), which Core/Camera.c of High (3) defines again: a higher layer would take it over'),
]


@unittest.skipUnless(shutil.which('gcc'), 'needs GCC, which writes the dependency files the check reads')
class PlantedSpellings(unittest.TestCase):
    def build(self, root, sources):
        os.makedirs(root, exist_ok=True)
        compiled = {p: t for p, t in sources.items() if p.endswith(('.c', '.cpp'))}
        write_tree(root, dict(CLEAN, **{p: t for p, t in sources.items() if p not in compiled}))
        outside = os.path.join(root, '..', 'outside')
        os.makedirs(outside, exist_ok=True)
        with open(os.path.join(outside, 'names.h'), 'w') as f:
            f.write('#define CAMERA_HEADER "Core/Camera.h"\n')
        os.makedirs(os.path.join(root, 'build', 'generated'), exist_ok=True)
        with open(os.path.join(root, 'build', 'CMakeCache.txt'), 'w') as f:
            f.write('')
        return compile_tree(root, compiled, extra=['-I' + outside])

    def test_each_spelling_fails_the_check(self):
        for name, sources, expected in SPELLINGS:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                root = os.path.join(top, 'tree')
                build = self.build(root, sources)
                findings, _ = whole_check(root, build)
                self.assertIn(expected, findings)

    def test_the_same_tree_without_the_spellings_passes(self):
        with tempfile.TemporaryDirectory() as top:
            root = os.path.join(top, 'tree')
            build = self.build(root, dict(CAMERA, **{'Core/Low/Vector.cpp': '#include "Core/Low/Math.h"\n',
                                                     'Core/Low/Math.c': 'int Twice(void) { return 2; }\n'}))
            findings, read = whole_check(root, build)
            self.assertEqual(findings, [])
            self.assertEqual((read.objects, read.compiled), (3, 3))

    def test_a_build_read_short_fails(self):
        sources = dict(CAMERA, **{'Core/Low/Math.c': 'int Twice(void) { return 2; }\n'})
        cases = [
            ('an object not built', lambda root, build: os.remove(os.path.join(build, 'unit_0.o')),
             'unit_0.o: cannot be read: not built'),
            ('an object whose dependencies were not kept', lambda root, build: os.remove(os.path.join(build, 'unit_1.o.d')),
             'unit_1.o: cannot be read: no record of the files its compile opened (build it again)'),
            ("the build of another checkout", lambda root, build: shutil.copytree(root, root + '-other', ignore=shutil.ignore_patterns('build')),
             'unit_0.o: cannot be read: compiled from '),
        ]
        for name, damage, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                root = os.path.join(top, 'tree')
                build = self.build(root, sources)
                damage(root, build)
                checked = root + '-other' if os.path.isdir(root + '-other') else root
                script = os.path.join(HERE, '..', 'layer_check.py')
                for mode in ('--symbols', '--cycles'):
                    run = subprocess.run([sys.executable, script, '--root', checked, mode, build], capture_output=True, text=True)
                    self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                    self.assertIn(expected, run.stdout)


def real_file(path):
    with open(os.path.join(ROOT, path), encoding='utf-8') as f:
        return f.read()


def planted(changes):
    """The real tree with includes added at the end of files."""
    return layer_check.Tree(ROOT, {path: real_file(path) + ''.join('#include %s\n' % i for i in includes)
                                   for path, includes in changes.items()})


# Faults planted in the real tree, checked against the real LAYERS.md: each
# case names what a finding must say.
PLANTED = [
    # The mesh once reached its physics side through its compression; the
    # mesh's own cooking now lives in the mesh, and the compression reaching
    # for the physics manager makes the same knot again.
    ('the Mesh triangle made again', {'Runtime/Filters/Mesh/MeshCompression.cpp': ['"Runtime/Dynamics/PhysicsManager.h"']},
     'Runtime/Filters/Mesh/MeshCompression joins circle'),
    ('a new circle of three files', {'Runtime/Utilities/Word.cpp': ['"Runtime/Utilities/PathNameUtility.h"'],
                                     'Runtime/Utilities/PathNameUtility.cpp': ['"Runtime/Utilities/Sha256.h"'],
                                     'Runtime/Utilities/Sha256.cpp': ['"Runtime/Utilities/Word.h"']},
     'a new circle of 3 files in Runtime core (2)'),
    ('the render and preload managers needing each other',
     {'Runtime/Camera/RenderManager.cpp': ['"Runtime/Misc/PreloadManager.h"'],
      'Runtime/Misc/PreloadManager.cpp': ['"Runtime/Camera/RenderManager.h"']},
     'Runtime/Camera/RenderManager <-> Runtime/Misc/PreloadManager: '),
]


class RealTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table = layer_check.read_table(os.path.join(ROOT, 'LAYERS.md'))
        cls.read = layer_check.read_build(layer_check.Tree(ROOT), BUILD, cls.table) if BUILD else None

    def circles(self, tree, read):
        if read is not None:
            # As the build's compiler finds the names, its generated files among them.
            layer_check.use_build(tree, BUILD)
        graph = layer_check.read_file_graph(tree, self.table)
        reading = layer_check.CircleReading(graph, self.table, complete=read is not None and not read.unread)
        return [finding for rule in layer_check.CIRCLE_RULES for finding in rule(reading)]

    def test_an_angle_bracket_include_of_the_shell_is_refused(self):
        tree = planted({'Runtime/Utilities/Word.cpp': ['<PlatformDependent/iPhonePlayer/WindowSurface.h>']})
        findings = layer_check.check_includes(tree, self.table)
        self.assertEqual(len(findings), 1, findings)
        self.assertRegex(findings[0], r'^Runtime/Utilities/Word\.cpp:\d+: includes <PlatformDependent/iPhonePlayer/WindowSurface\.h> '
                                      r'of Player shell \(5\) from Runtime core \(2\)$')

    def test_planted_circles_are_refused(self):
        readings = [('the includes', None)] + ([('the includes, every object of ' + BUILD + ' read', self.read)] if BUILD else [])
        for reading_name, read in readings:
            self.assertEqual(self.circles(layer_check.Tree(ROOT), read), [], 'the real tree passes, read from ' + reading_name)
            for name, changes, expected in PLANTED:
                with self.subTest(name, reading=reading_name):
                    findings = self.circles(planted(changes), read)
                    self.assertTrue(any(expected in f for f in findings), '\n'.join(findings) or 'no finding')

    @unittest.skipUnless(BUILD, 'a build is read only when make test names its build (QUARN_LAYER_CHECK_BUILD)')
    def test_the_build_is_read_whole(self):
        self.assertEqual(self.read.unread, [])
        self.assertGreater(self.read.batches + self.read.objects, 0)


if __name__ == '__main__':
    unittest.main()
