"""The static-installer rule of the layer check on small trees: each planted
way of installing a hook before main is named with its file and line, and
what only looks like one (a constant table, a start-up object that installs
nothing, a struct inside a function, a comment) passes."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_check  # noqa: E402
# The small trees of the other rules' tests, with their table: Base/ and Core/ are layers.
from test_layer_check import write_tree  # noqa: E402

# Nothing here installs anything as the program starts.
CLEAN = {
    'Base/Hooks.h': 'struct ThingHooks { int (*count)(); };\nvoid SetThingHooks(const ThingHooks* hooks);\n',
    'Core/Thing.cpp': '''#include "Base/Hooks.h"

namespace
{
int Count()
{
    return 1;
}

// A constant table, handed down by the start-up list.
const ThingHooks kThingHooks = { &Count };

// Only starts the clock: no hook.
struct ClockAtStartup
{
    ClockAtStartup() { StartTheClock(); }
} gClockAtStartup;
} // namespace

void InstallThingHooks()
{
    SetThingHooks(&kThingHooks);
    // A struct of a function's own: made when the function runs.
    struct Scoped
    {
        Scoped() { SetThingHooks(nullptr); }
    } scoped;
    static const bool done = RegisterNothingAtAll();
}

/* struct Old
{
    Old() { SetThingHooks(&kThingHooks); }
} gOld; */
const char* kText = "} gQuoted; SetThingHooks(";
const int kAddress = Address(4);
''',
}

PLANTED = [
    ('an installer struct named after its brace', 'Core/Linked.cpp', '''namespace
{
struct LinkedInstaller
{
    LinkedInstaller() { SetThingHooks(&kThingHooks); }
} gLinkedInstaller;
}
''', 'Core/Linked.cpp:6: gLinkedInstaller installs as the program starts (a static constructor of LinkedInstaller)'),
    ('an entry filled in place, the object on a line of its own', 'Core/Filled.cpp', '''struct FillsEntry
{
    FillsEntry()
    {
        GetThingHooks().count = &Count;
    }
};
const FillsEntry gFillsEntry;
''', 'Core/Filled.cpp:8: gFillsEntry installs as the program starts (a static constructor of FillsEntry)'),
    ('a registration in an initializer', 'Core/Registered.cpp', 'static bool gRegistered = Registry::RegisterThing("thing");\n',
     'Core/Registered.cpp:1: a variable installs as the program starts (its initializer)'),
    ('a function that runs before main', 'Base/Early.cpp', '__attribute__((constructor)) void Early()\n{\n}\n',
     'Base/Early.cpp:1: a function that runs before main'),
]


class StaticInstallerCheck(unittest.TestCase):
    def findings(self, changes):
        files = dict(CLEAN)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            return layer_check.check_static_installers(root, sorted(files))

    def test_what_installs_nothing_before_main_passes(self):
        self.assertEqual(self.findings({}), [])

    def test_each_planted_installer_is_named_with_file_and_line(self):
        for name, path, text, expected in PLANTED:
            with self.subTest(name):
                self.assertEqual(self.findings({path: text}), [expected])

    def test_the_script_fails_on_a_planted_installer(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'layer_check.py')
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            passing = subprocess.run([sys.executable, script, '--root', root, '--static-installers'], capture_output=True, text=True)
            self.assertEqual(passing.returncode, 0, passing.stdout + passing.stderr)
            _, path, text, expected = PLANTED[0]
            write_tree(root, {path: text})
            failing = subprocess.run([sys.executable, script, '--root', root, '--static-installers'], capture_output=True, text=True)
            self.assertEqual(failing.returncode, 1)
            self.assertIn(expected, failing.stdout)


if __name__ == '__main__':
    unittest.main()
