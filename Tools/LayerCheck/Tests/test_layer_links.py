"""The linker holds the layers (cmake/Layers.cmake): a small project of two
layers, the lower one's libraries each calling up in another spelling, is
built with the build's own functions. Each library that calls up fails its
link alone, naming what it needs; the one that calls nothing above links,
and so does the higher layer, which may call down."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..'))

HIGHER = '''
int HigherFunction() { return 1; }
extern "C" int HigherCFunction() { return 2; }
struct HigherThing { HigherThing(); virtual ~HigherThing(); virtual int Value() const; };
HigherThing::HigherThing() {}
HigherThing::~HigherThing() {}
int HigherThing::Value() const { return 3; }
template <typename T> T HigherTemplate(T value) { return value; }
template int HigherTemplate<int>(int);
int gHigherCounter = 4;
int LowerFunction();
int CallsDown() { return LowerFunction(); }
'''

# Each spelling of a call upward, as a lower layer's source might write it.
UPWARD = {
    'declared_here': 'int HigherFunction();\nint Up() { return HigherFunction(); }',
    'extern_c': 'extern "C" int HigherCFunction();\nint Up() { return HigherCFunction(); }',
    'through_a_macro': '#define CALL(name) name()\nint HigherFunction();\nint Up() { return CALL(HigherFunction); }',
    'a_class_made_here': ('struct HigherThing { HigherThing(); virtual ~HigherThing(); virtual int Value() const; };\n'
                          'int Up() { HigherThing thing; return thing.Value(); }'),
    'an_explicit_instance': 'template <typename T> T HigherTemplate(T value);\nint Up() { return HigherTemplate(1); }',
    'a_variable': 'extern int gHigherCounter;\nint Up() { return gHigherCounter; }',
    'a_pointer_only': 'int HigherFunction();\nint (*gUp)() = &HigherFunction;',
}

PROJECT = '''cmake_minimum_required(VERSION 3.25)
project(LayerLinks CXX)
include(%(root)s/cmake/Layers.cmake)
add_library(lower STATIC lower.cpp)
quarn_layer_links_alone(lower)
add_library(higher STATIC higher.cpp)
target_link_libraries(higher PUBLIC lower)
quarn_layer_links_alone(higher)
%(planted)s
'''


class LinkerHoldsTheLayers(unittest.TestCase):
    def test_every_spelling_of_an_upward_call_fails_its_link_alone(self):
        if shutil.which('cmake') is None or shutil.which('ninja') is None:
            self.skipTest('needs cmake and ninja')
        folder = tempfile.mkdtemp(prefix='layer-links-')
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        source = os.path.join(folder, 'source')
        os.makedirs(source)
        planted = []
        for name, text in UPWARD.items():
            with open(os.path.join(source, 'up_%s.cpp' % name), 'w') as f:
                f.write(text + '\n')
            planted.append('add_library(up_%s STATIC up_%s.cpp)\nquarn_layer_links_alone(up_%s)\n'
                           'target_link_libraries(higher PUBLIC up_%s)' % (name, name, name, name))
        with open(os.path.join(source, 'lower.cpp'), 'w') as f:
            f.write('int LowerFunction() { return 5; }\n')
        with open(os.path.join(source, 'higher.cpp'), 'w') as f:
            f.write(HIGHER)
        with open(os.path.join(source, 'CMakeLists.txt'), 'w') as f:
            f.write(PROJECT % {'root': ROOT, 'planted': '\n'.join(planted)})
        build = os.path.join(folder, 'build')
        configured = subprocess.run(['cmake', '-S', source, '-B', build, '-G', 'Ninja'], capture_output=True, text=True)
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)

        # Every link at once, going on past failures: each failure's
        # text comes after ninja's FAILED line for its target.
        built = subprocess.run(['cmake', '--build', build, '--', '-k', '0'], capture_output=True, text=True)
        failures = {}
        for part in (built.stdout + built.stderr).split('FAILED: ')[1:]:
            failures[part.split()[0].rsplit('/', 1)[-1]] = part
        for target in ('lower_links_alone', 'higher_links_alone'):
            with self.subTest(target=target):
                self.assertNotIn(target, failures, failures.get(target))
                self.assertTrue(os.path.exists(os.path.join(build, 'layer-links', target)))
        for name in UPWARD:
            with self.subTest(spelling=name):
                target = 'up_%s_links_alone' % name
                self.assertIn(target, failures, 'an upward call (%s) linked alone' % name)
                self.assertIn('undefined', failures[target].lower())
                self.assertIn('Higher', failures[target])

if __name__ == '__main__':
    unittest.main()
