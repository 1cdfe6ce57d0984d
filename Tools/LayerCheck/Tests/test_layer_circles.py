"""The circles of files and the floors (layer_circles.py) on small trees:
what LAYERS.md does not list is refused, named step by step, and what it
names must still be there once every include was read through a build."""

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


class CircleCheck(unittest.TestCase):
    def test_a_tree_without_circles_but_the_listed_passes(self):
        for complete in (False, True):
            with self.subTest(complete=complete):
                self.assertEqual(circle_findings(toy_tree({}), toy_table(), complete), [])

    def test_what_the_table_does_not_list_is_refused(self):
        cases = [
            ('two low files that need each other', {'Core/Low/Vector.h': '', 'Core/Low/Vector.cpp': '#include "Core/Low/Math.h"\n',
                                                    'Core/Low/Math.cpp': '#include "Core/Low/Vector.h"\n'},
             ['a new circle of 2 files in Low (2): Core/Low/Math.cpp:1 includes Core/Low/Vector.h; '
              'Core/Low/Vector.cpp:1 includes Core/Low/Math.h (list it under Circles in LAYERS.md, or untie it)',
              'Core/Low/Math <-> Core/Low/Vector: Core/Low/Math.cpp:1 includes Core/Low/Vector.h; '
              'Core/Low/Vector.cpp:1 includes Core/Low/Math.h: two files that need each other, which LAYERS.md does not name']),
            ('three kit files in a circle', {'Kits/Audio/Voice.h': '#include "Kits/Audio/Bus.h"\n', 'Kits/Audio/Bus.h': '#include "Kits/Audio/Mixer.h"\n'},
             ['a new circle of 3 files in Kits (1): Kits/Audio/Bus.h:1 includes Kits/Audio/Mixer.h; '
              'Kits/Audio/Mixer.cpp:2 includes Kits/Audio/Voice.h; Kits/Audio/Voice.h:1 includes Kits/Audio/Bus.h '
              '(list it under Circles in LAYERS.md, or untie it)']),
            ('a file joining the listed circle', {'Core/Grammar.h': '#include "Core/Flare.h"\n', 'Core/Camera.cpp': CLEAN['Core/Camera.cpp'] + '#include "Core/Grammar.h"\n'},
             ['Core/Grammar joins %s: Core/Grammar.h:1 includes Core/Flare.h; '
              'Core/Flare.cpp:2 includes Core/Camera.h; Core/Camera.cpp:4 includes Core/Grammar.h' % CIRCLE]),
            ('a pair inside the listed circle', {'Core/Camera.cpp': CLEAN['Core/Camera.cpp'] + '#include "Core/Flare.h"\n'},
             ['Core/Camera <-> Core/Flare: Core/Camera.cpp:4 includes Core/Flare.h; Core/Flare.cpp:2 includes Core/Camera.h: '
              'two files that need each other, which LAYERS.md does not name (%s)' % CIRCLE]),
            ('a new edge closing a circle of its own inside the listed one',
             {'Core/Light.cpp': CLEAN['Core/Light.cpp'] + '#include "Core/Lens.h"\n', 'Core/Flare.cpp': CLEAN['Core/Flare.cpp'] + '#include "Core/Light.h"\n'},
             ['%s closes through edges LAYERS.md does not name: Core/Flare.cpp:3 includes Core/Light.h; '
              'Core/Light.cpp:3 includes Core/Lens.h; Core/Lens.cpp:2 includes Core/Flare.h (name one with its reason, or untie it)' % CIRCLE]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                self.assertEqual(circle_findings(toy_tree(changes), toy_table()), expected)

    def test_a_circle_across_layers_is_named_step_by_step(self):
        findings = circle_findings(toy_tree({'Core/Low/Math.h': '#include "Core/Low/Vector.h"\n', 'Core/Low/Vector.h': '#include "Core/Camera.h"\n'}),
                                   toy_table())
        self.assertIn('a circle spans Low (2) and High (3): Core/Camera.h:1 includes Core/Low/Math.h (High (3)); '
                      'Core/Low/Math.h:1 includes Core/Low/Vector.h (Low (2)); '
                      'Core/Low/Vector.h:1 includes Core/Camera.h (Low (2))', findings)

    def test_what_the_table_names_must_still_be_there_once_every_call_was_read(self):
        files = 'LAYERS.md:%d: ' % line_of('- `Core/`')
        flare = 'LAYERS.md:%d: ' % line_of('- `Core/Flare`')
        pair = 'LAYERS.md:%d: ' % line_of('| `Core/Camera` <-> `Core/Light`')
        edge = 'LAYERS.md:%d: ' % line_of('| `Core/Flare` -> `Core/Camera`')
        cases = [
            ('files that left their circle, and an edge gone', {'Core/Flare.cpp': '#include "Core/Flare.h"\n'},
             [files + 'Core/Lens is in no circle any more: drop it from ' + CIRCLE,
              flare + 'Core/Flare is in no circle any more: drop it from ' + CIRCLE,
              edge + 'Core/Flare no longer needs Core/Camera: drop the edge']),
            ('a pair that is one way now', {'Core/Light.cpp': '#include "Core/Light.h"\n#include "Core/Flare.h"\n'},
             [pair + 'Core/Camera and Core/Light no longer need each other (Core/Camera -> Core/Light is left): drop the pair']),
            ('an edge no longer needed', {'Core/Light.cpp': CLEAN['Core/Light.cpp'] + '#include "Core/Flare.h"\n',
                                          'Core/Lens.cpp': '#include "Core/Lens.h"\n'},
             [files + 'Core/Lens is in no circle any more: drop it from ' + CIRCLE,
              edge + 'Core/Flare -> Core/Camera closes no circle any more: drop the edge']),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                self.assertEqual(circle_findings(toy_tree(changes), toy_table(), complete=True), expected)
                self.assertEqual([f for f in circle_findings(toy_tree(changes), toy_table()) if f.startswith('LAYERS.md')], [],
                                 'what may be gone is told only when every call was read')


if __name__ == '__main__':
    unittest.main()
