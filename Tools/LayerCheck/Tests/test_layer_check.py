"""The layer check on small trees made for each case: it passes a tree that
follows its table and names file and line of every include that does not,
its symbol mode finds a call that closes a circle the includes hide, and its
circle mode names two files that need each other and a circle across layers."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import layer_check  # noqa: E402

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

| Files that need each other | Why |
|---|---|
| `Core/Camera.*`, `Core/Light.*` | The camera lists its lights, a light names its camera. |
"""

# A tree that follows the table.
CLEAN = {
    'Base/Clock.h': '',
    'Kits/Audio/Mixer.h': '#include "Base/Clock.h"\n',
    'Kits/Audio/Mixer.cpp': '#include "Kits/Audio/Mixer.h"\n#include "Voice.h"\n',
    'Kits/Audio/Voice.h': '',
    'Core/Low/Math.h': '#include "Base/Clock.h"\n#include <vector>\n',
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
    'Core/Camera.cpp': '#include "Core/Camera.h"\n#include "Core/Light.h"\n',
}


def write_tree(root, files):
    with open(os.path.join(root, 'LAYERS.md'), 'w') as f:
        f.write(TABLE)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(text)


class IncludeCheck(unittest.TestCase):
    def findings(self, changes):
        files = dict(CLEAN)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            return layer_check.check_includes(root, layer_check.read_table(os.path.join(root, 'LAYERS.md')))

    def test_a_tree_that_follows_the_table_passes(self):
        self.assertEqual(self.findings({}), [])

    def test_includes_that_break_the_table_are_named_with_file_and_line(self):
        cases = [
            ('an include upward', 'Core/Low/Vector.h', '#pragma once\n\n#include "Core/Camera.h"\n',
             'Core/Low/Vector.h:3: includes Core/Camera.h of High (3) from Low (2)'),
            ('a kit including its sibling', 'Kits/Net/Socket.cpp', '#include "Kits/Audio/Mixer.h"\n',
             'Kits/Net/Socket.cpp:1: includes Kits/Audio/Mixer.h of Kits/Audio, which stands alone beside Kits/Net'),
            ('a binding table naming a higher header', 'Core/Low/Low.bindings', 'struct A = A "Shell/Harness.h"\n',
             'Core/Low/Low.bindings:1: includes Shell/Harness.h of Shell (4) from Low (2)'),
            ('a grammar including upward', 'Core/Low/Rules.y', '%{\n#include "Core/Camera.h"\n%}\n',
             'Core/Low/Rules.y:2: includes Core/Camera.h of High (3) from Low (2)'),
            ('a test of the low layer including the high one', 'Core/Low/Tests/OddTests.cpp', '#include "Core/Camera.h"\n',
             'Core/Low/Tests/OddTests.cpp:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('the harness outside the tests', 'Core/Low/Uses.cpp', '#include "Shell/Harness.h"\n',
             'Core/Low/Uses.cpp:1: includes Shell/Harness.h of Shell (4) from Low (2)'),
            ('a file beside the exception stays low', 'Core/Low/Even.h', '#include "Core/Camera.h"\n',
             'Core/Low/Even.h:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('a generated header by its path', 'Base/Uses.cpp', '#include "Core/Generated/Calls.h"\n',
             'Base/Uses.cpp:1: includes Core/Generated/Calls.h of High (3) from Base (0)'),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.findings({path: text}), [expected])

    def test_the_script_fails_on_a_planted_include(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'layer_check.py')
            passing = subprocess.run([sys.executable, script, '--root', root], capture_output=True, text=True)
            self.assertEqual(passing.returncode, 0, passing.stdout + passing.stderr)
            with open(os.path.join(root, 'Base/Clock.h'), 'a') as f:
                f.write('#include "Shell/Harness.h"\n')
            failing = subprocess.run([sys.executable, script, '--root', root], capture_output=True, text=True)
            self.assertEqual(failing.returncode, 1)
            self.assertIn('Base/Clock.h:1: includes Shell/Harness.h', failing.stdout)

    def test_a_table_row_without_a_path_is_refused(self):
        for name, table in [('a layer', '| Layer | Name | Paths |\n|---|---|---|\n| 0 | Base | Base/ |\n'),
                            ('files that need each other', TABLE + '| Core/Camera.h | Why not |\n')]:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                with open(os.path.join(root, 'LAYERS.md'), 'w') as f:
                    f.write(table)
                with self.assertRaises(SystemExit):
                    layer_check.read_table(os.path.join(root, 'LAYERS.md'))


class CircleCheck(unittest.TestCase):
    def findings(self, changes):
        files = dict(CLEAN)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            findings, _, _ = layer_check.check_circles(root, layer_check.read_table(os.path.join(root, 'LAYERS.md')))
            return findings

    def test_a_tree_without_circles_but_the_allowed_passes(self):
        self.assertEqual(self.findings({}), [])

    def test_two_files_that_need_each_other_are_named_with_both_includes(self):
        cases = [
            ('a header and a source', {'Core/Low/Vector.h': '', 'Core/Low/Vector.cpp': '#include "Core/Low/Math.h"\n',
                                       'Core/Low/Math.cpp': '#include "Core/Low/Vector.h"\n'},
             'Core/Low/Math <-> Core/Low/Vector: Core/Low/Math.cpp:1 includes Core/Low/Vector.h; '
             'Core/Low/Vector.cpp:1 includes Core/Low/Math.h'),
            ('two kit files', {'Kits/Audio/Voice.h': '#include "Kits/Audio/Mixer.h"\n'},
             'Kits/Audio/Mixer <-> Kits/Audio/Voice: Kits/Audio/Mixer.cpp:2 includes Kits/Audio/Voice.h; '
             'Kits/Audio/Voice.h:1 includes Kits/Audio/Mixer.h'),
            ('one allowed file with another', {'Core/Light.h': '#include "Core/Grammar.h"\n', 'Core/Grammar.h': '#include "Core/Light.h"\n'},
             'Core/Grammar <-> Core/Light: Core/Grammar.h:1 includes Core/Light.h; Core/Light.h:1 includes Core/Grammar.h'),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.findings(changes), [expected])

    def test_a_longer_circle_inside_a_layer_passes(self):
        # Only two files that need each other are refused; a longer circle
        # stays in its layer, which the include check sees to.
        self.assertEqual(self.findings({'Core/Low/A.h': '#include "Core/Low/B.h"\n', 'Core/Low/B.h': '#include "Core/Low/C.h"\n',
                                        'Core/Low/C.h': '#include "Core/Low/A.h"\n'}), [])

    def test_a_circle_across_layers_is_named_step_by_step(self):
        # The include check names its upward include; this names the circle.
        findings = self.findings({'Core/Low/Math.h': '#include "Core/Low/Vector.h"\n', 'Core/Low/Vector.h': '#include "Core/Camera.h"\n'})
        self.assertEqual(findings, ['a circle spans Low (2) and High (3): Core/Camera.h:1 includes Core/Low/Math.h (High (3)); '
                                    'Core/Low/Math.h:1 includes Core/Low/Vector.h (Low (2)); '
                                    'Core/Low/Vector.h:1 includes Core/Camera.h (Low (2))'])


def compile_tree(root, sources):
    """Writes and compiles sources into root/build, one object each, with the
    compile_commands.json a build writes; returns the build folder."""
    build = os.path.join(root, 'build')
    os.makedirs(build, exist_ok=True)
    commands = []
    for path, text in sources.items():
        source = os.path.join(root, path)
        os.makedirs(os.path.dirname(source), exist_ok=True)
        with open(source, 'w') as f:
            f.write(text)
        output = path.replace('/', '_') + '.o'
        subprocess.run(['cc', '-c', source, '-o', os.path.join(build, output)], check=True)
        commands.append({'directory': build, 'file': source, 'output': output, 'command': 'cc'})
    with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
        json.dump(commands, f)
    return build


@unittest.skipUnless(shutil.which('cc') and shutil.which('nm'), 'needs a C compiler and nm')
class SymbolCheck(unittest.TestCase):
    def test_two_files_that_call_each_other_and_a_row_no_pair_needs_are_found(self):
        sources = {
            # Each declares the other's function itself: no include shows it.
            'Kits/Audio/Mixer.c': 'int VoiceCount(void);\nint Mix(void) { return VoiceCount(); }\n',
            'Kits/Audio/Voice.c': 'int Mix(void);\nint VoiceCount(void) { return 1; }\nint Play(void) { return Mix(); }\n',
        }
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {})
            build = compile_tree(root, sources)
            table = layer_check.read_table(os.path.join(root, 'LAYERS.md'))
            findings, _, _ = layer_check.check_circles(root, table, build)
            without_calls, _, _ = layer_check.check_circles(root, table)
        self.assertEqual(findings, ['Kits/Audio/Mixer <-> Kits/Audio/Voice: Kits/Audio/Mixer.c calls VoiceCount; Kits/Audio/Voice.c calls Mix',
                                    'LAYERS.md:%d: no two files of Core/Camera.*, Core/Light.* need each other any more: drop the row'
                                    % (TABLE.splitlines().index('| `Core/Camera.*`, `Core/Light.*` | The camera lists its lights, a light names its camera. |') + 1)])
        self.assertEqual(without_calls, [], 'without a build neither the calls nor a row gone are known')

    def test_a_call_up_that_no_include_shows_is_found(self):
        sources = {
            # The low file declares the high one's function itself; the high
            # one also replaces the C heap, which everything may call.
            'Core/Low/Math.c': '#include <stdlib.h>\nint CameraCount(void);\nint Twice(void) { free(malloc(1)); return 2 * CameraCount(); }\n',
            'Core/Low/Vector.c': 'int Twice(void);\nint Four(void) { return 2 * Twice(); }\n',
            'Core/Camera.c': '#include <stddef.h>\nint Four(void);\nint CameraCount(void) { return 1; }\nint Eight(void) { return 2 * Four(); }\n'
                             'void* malloc(size_t size) { (void)size; return NULL; }\nvoid free(void* block) { (void)block; }\n',
            'Core/Low/Tests/MathTests.c': 'int Eight(void);\nint Test(void) { return Eight(); }\n',
        }
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {})
            build = compile_tree(root, sources)
            findings, count, skipped = layer_check.check_symbols(root, build, layer_check.read_table(os.path.join(root, 'LAYERS.md')))
        self.assertEqual(findings, ['Core/Low/Math.c: needs CameraCount, defined only in Core/Camera.c'])
        self.assertEqual(count, 3, 'the test object is left out')
        self.assertEqual(skipped, [])

    def test_type_records_are_set_aside_only_where_the_dynamic_type_check_asks_for_them(self):
        cases = [
            ('plain build', ['-O2'], False),
            ('undefined-behaviour checker', ['-fsanitize=address,undefined'], True),
            ('dynamic type check alone', ['-fsanitize=vptr'], True),
            ('address checker alone', ['-fsanitize=address'], False),
            ('checker with the type check turned off', ['-fsanitize=undefined', '-fno-sanitize=vptr'], False),
            ('recovery flags name no check', ['-fno-sanitize-recover=undefined'], False),
        ]
        for name, flags, expected in cases:
            with self.subTest(name):
                commands = [{'arguments': ['c++'] + flags + ['-c', 'a.cpp', '-o', 'a.o']}]
                checked = layer_check.checks_dynamic_types(commands)
                self.assertEqual(checked, expected)
                self.assertEqual(layer_check.ignored_name('_ZTI6Camera', checked), expected)
                self.assertFalse(layer_check.ignored_name('_ZN6Camera6RenderEv', checked))


if __name__ == '__main__':
    unittest.main()
