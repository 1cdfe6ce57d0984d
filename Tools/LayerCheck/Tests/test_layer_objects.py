"""What a build's objects define (layer_objects.py, and its rule in
layer_rules.py), compiled small: a name a lower layer defines that a
higher one defines again, in every form, alone and batched."""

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


@unittest.skipUnless(shutil.which('gcc'), 'needs GCC, whose objects the check reads')
class DefinitionCheck(unittest.TestCase):
    """A name a lower layer defines that a higher layer defines again: the
    linker links each layer alone and never sees the two together."""

    def check(self, sources, batches=()):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {})
            build = compile_tree(root, sources, batches)
            symbols, read = layer_check.check_symbols(layer_check.Tree(root), build, layer_check.read_table(os.path.join(root, 'LAYERS.md')))
            return symbols, read

    def test_a_name_defined_again_above_is_refused_in_every_form(self):
        high = {'Core/Camera.cpp': 'int CameraCount() { return 2; }\nint gFlares = 4;\n'}
        cases = [
            ('a weak definition below', {'Core/Low/Math.cpp': '__attribute__((weak)) int CameraCount() { return 0; }\n'},
             ['Core/Low/Math.cpp: defines CameraCount() (weak), which Core/Camera.cpp of High (3) defines again: '
              'a higher layer would take it over']),
            ('a weak alias below', {'Core/Low/Math.cpp': 'extern "C" int Zero() { return 0; }\n'
                                                         'int CameraCount() __attribute__((weak, alias("Zero")));\n'},
             ['Core/Low/Math.cpp: defines CameraCount() (weak), which Core/Camera.cpp of High (3) defines again: '
              'a higher layer would take it over']),
            ('a weak variable below', {'Core/Low/Math.cpp': '__attribute__((weak)) int gFlares = 1;\n'},
             ['Core/Low/Math.cpp: defines gFlares (weak), which Core/Camera.cpp of High (3) defines again: '
              'a higher layer would take it over']),
            ('a strong definition below, the archives\' order picking', {'Core/Low/Math.cpp': 'int CameraCount() { return 0; }\n'},
             ['Core/Low/Math.cpp: defines CameraCount(), which Core/Camera.cpp of High (3) defines again: '
              'a higher layer would take it over']),
            ('a kit defining what its sibling defines', {'Kits/Audio/Mixer.cpp': 'int Mix() { return 1; }\n',
                                                         'Kits/Net/Mixer.cpp': 'int Mix() { return 2; }\n'},
             ['Kits/Audio/Mixer.cpp: defines Mix(), which Kits/Net/Mixer.cpp of Kits (1) defines again: a higher layer would take it over',
              'Kits/Net/Mixer.cpp: defines Mix(), which Kits/Audio/Mixer.cpp of Kits (1) defines again: a higher layer would take it over']),
            ('an inline function and a template both layers keep a copy of',
             {'Core/Low/Math.cpp': 'inline int Shared(int v) { return v + 1; }\ntemplate <class T> T Same(T v) { return v; }\n'
                                   'int (*gShared)(int) = &Shared;\nint (*gSame)(int) = &Same<int>;\n',
              'Core/Flare.cpp': 'inline int Shared(int v) { return v + 1; }\ntemplate <class T> T Same(T v) { return v; }\n'
                                'int (*gFlareShared)(int) = &Shared;\nint (*gFlareSame)(int) = &Same<int>;\n'}, []),
            # A shared copy gives way to any definition outside a group: the
            # higher layer's body runs for the lower layer's callers, and
            # neither link alone sees the two.
            ('an inline function below that a higher layer gives a body of its own',
             {'Core/Low/Math.cpp': 'inline int CameraCount() { return 0; }\nint (*gCount)() = &CameraCount;\n'},
             ['Core/Low/Math.cpp: defines CameraCount() (inline or a template, a copy any other definition replaces), '
              'which Core/Camera.cpp of High (3) defines again: a higher layer would take it over']),
            ('a template below that a higher layer specializes',
             {'Core/Low/Math.cpp': 'template <class T> T Same(T v) { return v; }\nint (*gSame)(int) = &Same<int>;\n',
              'Core/Flare.cpp': 'template <class T> T Same(T v);\ntemplate <> int Same<int>(int v) { return -v; }\n'},
             ['Core/Low/Math.cpp: defines int Same<int>(int) (inline or a template, a copy any other definition replaces), '
              'which Core/Flare.cpp of High (3) defines again: a higher layer would take it over']),
            ('a strong definition below that a higher layer\'s inline copy stands in for when linked first',
             {'Core/Low/Math.cpp': 'int Twice(int v) { return 2 * v; }\n',
              'Core/Flare.cpp': 'inline int Twice(int v) { return v + v; }\nint (*gTwice)(int) = &Twice;\n'},
             ['Core/Low/Math.cpp: defines Twice(int), which Core/Flare.cpp of High (3) defines again: '
              'a higher layer would take it over']),
            ('two programs\' entries', {'Base/Tool.cpp': 'int main() { return 0; }\n', 'Core/Flare.cpp': 'int main() { return 1; }\n'}, []),
            ('a test that stands in for a lower name', {'Core/Low/Tests/MathTests.cpp': 'int LowCount() { return 9; }\n',
                                                        'Core/Low/Count.cpp': '__attribute__((weak)) int LowCount() { return 1; }\n'}, []),
        ]
        for name, sources, expected in cases:
            with self.subTest(name):
                symbols, _ = self.check(dict(high, **sources))
                self.assertEqual(symbols, expected)

    def test_a_library_of_objects_of_two_layers_is_refused(self):
        # A lower library that holds a higher file's object calls it inside
        # itself: its link alone passes, whichever way the file got in.
        low = {'Core/Low/Math.cpp': 'int FlareCount();\nint Twice() { return 2 * FlareCount(); }\n'}
        refused = ('low: compiles objects of Core/Low/Math.cpp of Low (2); %s of High (3): a library holds one layer\'s, '
                   'or a call between them passes its link alone')
        cases = [
            ('a higher file the lower library is handed', {'Core/Flare.cpp': 'int FlareCount() { return 3; }\n'}, None,
             {'Core/Low/Math.cpp': 'low', 'Core/Flare.cpp': 'low'}, [refused % 'Core/Flare.cpp']),
            ('a link in the lower folder to a higher file', {'Core/Low/Flare.cpp': 'int FlareCount() { return 3; }\n'},
             ('Core/Flare.inl', 'Core/Low/Flare.cpp'), {'Core/Low/Math.cpp': 'low', 'Core/Low/Flare.cpp': 'low'},
             [refused % 'Core/Flare.inl']),
            ('each library its own layer\'s', {'Core/Flare.cpp': 'int FlareCount() { return 3; }\n'}, None,
             {'Core/Low/Math.cpp': 'low', 'Core/Flare.cpp': 'high'}, []),
        ]
        for name, sources, link, targets, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, {})
                if link:
                    os.makedirs(os.path.join(root, os.path.dirname(link[1])), exist_ok=True)
                    os.symlink(os.path.relpath(os.path.join(root, link[0]), os.path.dirname(os.path.join(root, link[1]))),
                               os.path.join(root, link[1]))
                build = compile_tree(root, dict(low, **sources), targets=targets)
                symbols, _ = layer_check.check_symbols(layer_check.Tree(root), build,
                                                       layer_check.read_table(os.path.join(root, 'LAYERS.md')))
                self.assertEqual(symbols, expected)

    def test_a_weak_reference_upward_is_refused(self):
        # The link of a layer alone leaves a weak name nobody defines at zero:
        # the linker lets this call upward through, so the check reads it.
        high = {'Core/Camera.cpp': 'int CameraCount() { return 2; }\n'}
        cases = [
            ('a weak declaration called when present',
             {'Core/Low/Math.cpp': '__attribute__((weak)) int CameraCount();\nint Twice() { return CameraCount ? 2 * CameraCount() : 0; }\n'},
             ['Core/Low/Math.cpp: asks weakly for CameraCount(), which only Core/Camera.cpp of High (3) defines: '
              'a call upward the link lets through']),
            ('a weak declaration of its own layer', {'Core/Low/Math.cpp': '__attribute__((weak)) int LowCount();\n'
                                                                          'int Twice() { return LowCount ? LowCount() : 0; }\n',
                                                     'Core/Low/Count.cpp': 'int LowCount() { return 1; }\n'}, []),
            ('the higher layer asking weakly for a lower name', {'Core/Low/Math.cpp': 'int LowCount() { return 1; }\n',
                                                                 'Core/Flare.cpp': '__attribute__((weak)) int LowCount();\n'
                                                                                   'int Flares() { return LowCount ? LowCount() : 0; }\n'}, []),
        ]
        for name, sources, expected in cases:
            with self.subTest(name):
                symbols, _ = self.check(dict(high, **sources))
                self.assertEqual(symbols, expected)

    def test_a_batch_of_one_layer_is_read_whole_and_named_as_the_batch(self):
        sources = {
            'Core/Low/Math.cpp': '__attribute__((weak)) int CameraCount() { return 0; }\n',
            'Core/Low/Vector.cpp': 'int Seven() { return 7; }\n',
            'Core/Camera.cpp': 'int CameraCount() { return 2; }\n',
        }
        symbols, read = self.check(sources, [['Core/Low/Math.cpp', 'Core/Low/Vector.cpp']])
        self.assertEqual(read.batches, 1)
        self.assertEqual(symbols, ['unit_1.o: defines CameraCount() (weak), which Core/Camera.cpp of High (3) defines again: '
                                   'a higher layer would take it over'])

    def test_a_batch_across_layers_is_reported_unread(self):
        sources = {'Core/Low/Math.cpp': 'int Two() { return 2; }\n', 'Core/Camera.cpp': 'int CameraCount() { return 2; }\n'}
        symbols, read = self.check(sources, [['Core/Low/Math.cpp', 'Core/Camera.cpp']])
        self.assertEqual(symbols, ["unit_0.o: cannot be read: a batch of sources of High (3), Low (2): "
                                   "a layer's library batches its own sources only"])


if __name__ == '__main__':
    unittest.main()
