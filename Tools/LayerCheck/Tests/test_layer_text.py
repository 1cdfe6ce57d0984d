"""The reading of the tree's text (layer_text.py) and its rules on a
small tree made for each case: every include that breaks the table is
named with its file and line, in every form an include can take, through
links and in what the build generates."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..'))
sys.path.insert(0, HERE)
import layer_check  # noqa: E402
# The small tree of every module's tests, with its table: Base/, Kits/<kit>/, Core/Low/, Core/ and Shell/ are layers.
from test_layer_check import CIRCLE, CLEAN, TABLE, circle_findings, compile_tree, line_of, toy_table, toy_tree, write_tree  # noqa: E402,F401


class IncludeCheck(unittest.TestCase):
    def findings(self, changes):
        return layer_check.check_includes(toy_tree(changes), toy_table())

    def test_a_tree_that_follows_the_table_passes(self):
        self.assertEqual(self.findings({}), [])

    def test_includes_that_break_the_table_are_named_with_file_and_line(self):
        cases = [
            ('an include upward', 'Core/Low/Vector.h', '#pragma once\n\n#include "Core/Camera.h"\n',
             'Core/Low/Vector.h:3: includes Core/Camera.h of High (3) from Low (2)'),
            ('in angle brackets, from the root', 'Core/Low/Vector.h', '#include <Core/Camera.h>\n',
             'Core/Low/Vector.h:1: includes <Core/Camera.h> of High (3) from Low (2)'),
            ('spaced out, in angle brackets', 'Core/Low/Vector.h', '  #  include<Shell/Harness.h>\n',
             'Core/Low/Vector.h:1: includes <Shell/Harness.h> of Shell (4) from Low (2)'),
            ('the next of its name', 'Core/Low/Vector.h', '#include_next <Core/Camera.h>\n',
             'Core/Low/Vector.h:1: includes <Core/Camera.h> of High (3) from Low (2)'),
            ('relative to the file', 'Core/Low/Deep/Vector.h', '#include "../../Camera.h"\n',
             'Core/Low/Deep/Vector.h:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('through a macro the tree defines', 'Core/Low/Vector.h', '#define CAMERA_HEADER <Core/Camera.h>\n#include CAMERA_HEADER\n',
             'Core/Low/Vector.h:2: includes Core/Camera.h (macro CAMERA_HEADER) of High (3) from Low (2)'),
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
            ('through a macro of a function-like macro', 'Core/Low/Vector.h', '#define HEADER_OF(name) <Core/name.h>\n'
             '#define CAMERA_HEADER HEADER_OF(Camera)\n#include CAMERA_HEADER\n',
             'Core/Low/Vector.h:3: includes Core/Camera.h (macro CAMERA_HEADER) of High (3) from Low (2)'),
            ('a macro the check cannot read', 'Core/Low/Vector.h', '#define HEADER_OF(name) name\n'
             '#define CAMERA_HEADER HEADER_OF(CAMERA_PATH)\n#include CAMERA_HEADER\n',
             'Core/Low/Vector.h:3: includes through CAMERA_HEADER, which the tree defines as no plain file name'),
            ('a comment before the directive', 'Core/Low/Vector.h', '/* the camera */ #include "Core/Camera.h"\n',
             'Core/Low/Vector.h:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('a line continued inside the directive', 'Core/Low/Vector.h', '#inc\\\nlude \\\n  "Core/Camera.h"\n',
             'Core/Low/Vector.h:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('a header of another suffix', 'Core/Low/Vector.h', '#include "Core/Lens.hh"\n',
             'Core/Low/Vector.h:1: includes Core/Lens.hh of High (3) from Low (2)'),
            ('a header of another suffix including upward', 'Core/Low/Shape.hh', '#include "Core/Camera.h"\n',
             'Core/Low/Shape.hh:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('climbing out of the root in angle brackets', 'Core/Low/Vector.h', '#include <../Core/Camera.h>\n',
             'Core/Low/Vector.h:1: includes a name that climbs out of its folder to no file the check finds '
             '(name the file from the root)'),
            ('a file in no layer', 'Shared/Bridge.h', '#include "Core/Camera.h"\n',
             'Shared/Bridge.h: a source in no layer of LAYERS.md (give its folder a layer)'),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.findings({path: text}), [expected])

    def test_the_script_fails_on_a_planted_include(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            script = os.path.join(HERE, '..', 'layer_check.py')
            passing = subprocess.run([sys.executable, script, '--root', root], capture_output=True, text=True)
            self.assertEqual(passing.returncode, 0, passing.stdout + passing.stderr)
            with open(os.path.join(root, 'Base/Clock.h'), 'a') as f:
                f.write('#include <Shell/Harness.h>\n')
            failing = subprocess.run([sys.executable, script, '--root', root], capture_output=True, text=True)
            self.assertEqual(failing.returncode, 1)
            self.assertIn('Base/Clock.h:2: includes <Shell/Harness.h>', failing.stdout)

    def test_links_and_generated_files_are_held_to_the_table(self):
        # Each case: links to make (link -> what it points at, relative to
        # the link's folder), files the build generates, the file that
        # includes, and what the check must say.
        cases = [
            ('a header linked into the low folder', {'Core/Low/Lens.h': '../Camera.h'}, {},
             'Core/Low/Vector.h', '#include "Core/Low/Lens.h"\n',
             'Core/Low/Vector.h:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('a folder linked into the low folder', {'Core/Low/Up': '..'}, {},
             'Core/Low/Vector.h', '#include "Up/Camera.h"\n',
             'Core/Low/Vector.h:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('a generated header that includes upward', {}, {'Core/Low/Generated/Calls.h': '#include "Core/Camera.h"\n'},
             'Core/Low/Vector.h', '#include "Core/Low/Math.h"\n',
             'Core/Low/Generated/Calls.h:1: includes Core/Camera.h of High (3) from Low (2)'),
            ('a generated source in no layer', {}, {'Elsewhere/Calls.cpp': '#include "Core/Camera.h"\n'},
             'Core/Low/Vector.h', '#include "Core/Low/Math.h"\n',
             'Elsewhere/Calls.cpp: a source in no layer of LAYERS.md (give its folder a layer)'),
        ]
        for name, links, generated, path, text, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, dict(CLEAN, **{path: text}))
                for link, target in links.items():
                    os.symlink(target, os.path.join(root, link))
                build = os.path.join(root, 'build')
                os.makedirs(os.path.join(build, 'generated'))
                with open(os.path.join(build, 'CMakeCache.txt'), 'w') as f:
                    f.write('')
                with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
                    f.write('[]')
                for generated_path, generated_text in generated.items():
                    full = os.path.join(build, 'generated', generated_path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, 'w') as f:
                        f.write(generated_text)
                tree = layer_check.Tree(root)
                layer_check.use_build(tree, build)
                findings = layer_check.check_includes(tree, layer_check.read_table(os.path.join(root, 'LAYERS.md')))
                self.assertEqual(findings, [expected])


if __name__ == '__main__':
    unittest.main()
