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
import layer_check  # noqa: E402

TABLE = """# Layers

| Layer | Name | Paths |
|---|---|---|
| 0 | Low | `Low/` |
| 1 | High | `High/` |
"""

# Nothing here installs anything as the program starts.
CLEAN = {
    'Low/Hooks.h': 'struct ThingHooks { int (*count)(); };\nvoid SetThingHooks(const ThingHooks* hooks);\n',
    'High/Thing.cpp': '''#include "Low/Hooks.h"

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
    ('an installer struct named after its brace', 'High/Linked.cpp', '''namespace
{
struct LinkedInstaller
{
    LinkedInstaller() { SetThingHooks(&kThingHooks); }
} gLinkedInstaller;
}
''', 'High/Linked.cpp:6: gLinkedInstaller installs as the program starts (a static constructor of LinkedInstaller)'),
    ('an entry filled in place, the object on a line of its own', 'High/Filled.cpp', '''struct FillsEntry
{
    FillsEntry()
    {
        GetThingHooks().count = &Count;
    }
};
const FillsEntry gFillsEntry;
''', 'High/Filled.cpp:8: gFillsEntry installs as the program starts (a static constructor of FillsEntry)'),
    ('a registration in an initializer', 'High/Registered.cpp', 'static bool gRegistered = Registry::RegisterThing("thing");\n',
     'High/Registered.cpp:1: a variable installs as the program starts (its initializer)'),
    ('a function that runs before main', 'Low/Early.cpp', '__attribute__((constructor)) void Early()\n{\n}\n',
     'Low/Early.cpp:1: a function that runs before main'),
]


def write_tree(root, files):
    with open(os.path.join(root, 'LAYERS.md'), 'w') as f:
        f.write(TABLE)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(text)


class StaticInstallerCheck(unittest.TestCase):
    def findings(self, changes):
        files = dict(CLEAN)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            return layer_check.check_static_installers(root, layer_check.read_table(os.path.join(root, 'LAYERS.md')))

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
