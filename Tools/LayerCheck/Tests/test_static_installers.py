"""What runs before main, read from compiled objects: each spelling of a
static installer (a file-scope object, an initializer, a function the
loader runs first) that reaches a hook table's setter or a registry is
named with its source, and what only looks like one (a constant table, a
start-up object that installs nothing, a function whose address is only
taken, an installer run from main) passes. The objects are compiled as the
player's are, alone and batched."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_check  # noqa: E402
# The small trees of the other rules' tests, with their table: Base/ and Core/ are layers.
from test_layer_check import compile_tree, write_tree  # noqa: E402

HOOKS = '''#pragma once
struct ThingHooks { int (*count)(); };
void SetThingHooks(const ThingHooks* hooks);
ThingHooks& GetThingHooks();
void InstallThingHooks();
int Count();
struct Registry { static bool RegisterThing(const char* name); };
void StartTheClock();
'''

# The setter, the registry and the installer the start-up list calls.
BASE = '''#include "Base/Hooks.h"
namespace { ThingHooks gTable; const ThingHooks* gThingHooks; }
void SetThingHooks(const ThingHooks* hooks) { gThingHooks = hooks; }
ThingHooks& GetThingHooks() { return gTable; }
int Count() { return gThingHooks != nullptr ? 1 : 0; }
bool Registry::RegisterThing(const char* name) { return name != nullptr; }
void StartTheClock() {}
namespace { const ThingHooks kThingHooks = { &Count }; }
void InstallThingHooks() { SetThingHooks(&kThingHooks); }
'''

# Nothing here installs anything as the program starts.
CLEAN = '''#include "Base/Hooks.h"
#include <vector>

namespace
{
// A constant table, handed down by the start-up list.
const ThingHooks kTable = { &Count };

// Only starts the clock: no hook.
struct ClockAtStartup
{
    ClockAtStartup() { StartTheClock(); }
} gClockAtStartup;

// The installer's address kept for later, as a benchmark list keeps its
// functions: nothing is run.
std::vector<void (*)()> gLater = { &InstallThingHooks };
} // namespace

int UseTable() { return kTable.count() + static_cast<int>(gLater.size()); }

// A list that objects join as the program starts, made on first use, laid
// beside a hook table it never touches: the test of its pointer is read
// (cmpq $0, gJoined(%rip)) an immediate's width before it.
namespace
{
std::vector<int>* gJoined;
const ThingHooks* gQuietHooks;
} // namespace
int QuietCount() { return gQuietHooks != nullptr ? 1 : 0; }
void SetQuietHooks(const ThingHooks* hooks) { gQuietHooks = hooks; }
std::vector<int>& Joined()
{
    if (gJoined == nullptr)
        gJoined = new std::vector<int>();
    return *gJoined;
}
struct Joins
{
    Joins() { Joined().push_back(1); }
} gJoins;

// Installs as main calls it.
void StartThings()
{
    struct Scoped
    {
        Scoped() { SetThingHooks(nullptr); }
    } scoped;
    static const bool done = Registry::RegisterThing("later");
    (void)done;
}
'''

PLANTED = [
    ('a file-scope object whose constructor installs',
     'namespace { const ThingHooks kHooks = { &Count };\nstruct Installer { Installer() { SetThingHooks(&kHooks); } } gInstaller; }\n',
     'SetThingHooks(ThingHooks const*)'),
    ('an object on a line of its own filling an entry in place',
     'struct FillsEntry { FillsEntry() { GetThingHooks().count = &Count; } };\nconst FillsEntry gFillsEntry;\n',
     'GetThingHooks()'),
    ('a registration in an initializer', 'static bool gRegistered = Registry::RegisterThing("thing");\n',
     'Registry::RegisterThing(char const*)'),
    ('a function marked to run before main', '__attribute__((constructor)) static void Early() { InstallThingHooks(); }\n',
     'InstallThingHooks()'),
    ('a function marked in the standard attribute form', '[[gnu::constructor]] static void Early() { SetThingHooks(nullptr); }\n',
     'SetThingHooks(ThingHooks const*)'),
    ('an inline variable', 'inline const bool gInline = Registry::RegisterThing("inline");\nbool UseInline() { return gInline; }\n',
     'Registry::RegisterThing(char const*)'),
    ('a lambda called at file scope', 'const bool gDone = [] { SetThingHooks(nullptr); return true; }();\n',
     'SetThingHooks(ThingHooks const*)'),
    ("a class's static member", 'struct Thing { static bool s_Registered; };\nbool Thing::s_Registered = Registry::RegisterThing("member");\n',
     'Registry::RegisterThing(char const*)'),
    ("a class template's static member",
     'template <typename T> struct Kind { static bool s_Registered; };\n'
     'template <typename T> bool Kind<T>::s_Registered = Registry::RegisterThing("kind");\ntemplate struct Kind<int>;\n',
     'Registry::RegisterThing(char const*)'),
    ('a comma expression', 'int gCount = (SetThingHooks(nullptr), 1);\n', 'SetThingHooks(ThingHooks const*)'),
    ("a pointer placed in the loader's list", 'static void Early() { InstallThingHooks(); }\n'
     '__attribute__((section(".init_array"), used)) static void (*gEarly)() = &Early;\n', 'InstallThingHooks()'),
    ('an object of a class whose constructor is in another file', 'struct RemoteInstaller { RemoteInstaller(); };\nRemoteInstaller gRemote;\n',
     'SetThingHooks(ThingHooks const*)'),
    ('a helper an initializer calls', 'static int Prepare() { SetThingHooks(nullptr); return 1; }\nint gPrepared = Prepare();\n',
     'SetThingHooks(ThingHooks const*)'),
    ("a function's static an initializer reaches",
     'int& Once() { static int value = (Registry::RegisterThing("once"), 1); return value; }\nint gOnce = Once();\n',
     'Registry::RegisterThing(char const*)'),
    ("a member's default initializer", 'struct Holder { bool m_Registered = Registry::RegisterThing("member"); } gHolder;\n',
     'Registry::RegisterThing(char const*)'),
    ("a file's own hook set in place by its constructor",
     'namespace { const ThingHooks* gOwnHooks; }\nvoid SetOwnHooks(const ThingHooks* hooks) { gOwnHooks = hooks; }\n'
     'int OwnCount() { return gOwnHooks != nullptr; }\n'
     'namespace { const ThingHooks kOwn = { &Count };\nstruct Own { Own() { SetOwnHooks(&kOwn); } } gOwn; }\n',
     'Own'),
]

# The class of the planted "another file" case, defined beside it.
REMOTE = '#include "Base/Hooks.h"\nstruct RemoteInstaller { RemoteInstaller(); };\nRemoteInstaller::RemoteInstaller() { SetThingHooks(nullptr); }\n'

# The player's objects, and CI's.
SHAPES = [('as the player compiles', ['-O2']), ('as CI compiles', ['-O1'])]


@unittest.skipUnless(shutil.which('g++'), 'needs GCC for the objects it reads')
class StaticInstallerCheck(unittest.TestCase):
    def findings(self, sources, flags, batches=()):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {'Base/Hooks.h': HOOKS})
            build = compile_tree(root, dict({'Base/Hooks.cpp': BASE, 'Base/Remote.cpp': REMOTE}, **sources), batches, extra=flags)
            read = layer_check.read_build(layer_check.Tree(root), build, layer_check.read_table(os.path.join(root, 'LAYERS.md')))
            self.assertEqual(read.unread, [])
            return layer_check.rule_static_installers(read, None)

    def test_what_installs_nothing_before_main_passes(self):
        for shape, flags in SHAPES:
            with self.subTest(shape):
                self.assertEqual(self.findings({'Core/Thing.cpp': CLEAN}, flags), [])

    def test_each_planted_installer_is_named_with_its_source(self):
        # Every spelling at once, a source of its own each: each source is
        # named once, with what it reaches.
        planted = {'Core/Planted%02d.cpp' % number: '#include "Base/Hooks.h"\n' + text for number, (_, text, _) in enumerate(PLANTED)}
        for shape, flags in SHAPES:
            findings = self.findings(dict({'Core/Thing.cpp': CLEAN}, **planted), flags)
            for number, (name, _, reached) in enumerate(PLANTED):
                with self.subTest(name, shape=shape):
                    mine = [f for f in findings if f.startswith('Core/Planted%02d.cpp: runs before main and ' % number)]
                    self.assertEqual(len(mine), 1, findings)
                    self.assertIn(reached, mine[0])
            self.assertEqual(len(findings), len(PLANTED), findings)

    def test_a_batched_unit_names_the_source_that_installs(self):
        name, text, reached = PLANTED[0]
        findings = self.findings({'Core/Thing.cpp': CLEAN, 'Core/Planted.cpp': '#include "Base/Hooks.h"\n' + text,
                                  'Core/Other.cpp': 'int Other() { return 3; }\n'}, [],
                                 batches=[['Core/Thing.cpp', 'Core/Planted.cpp', 'Core/Other.cpp']])
        self.assertEqual(len(findings), 1, findings)
        self.assertTrue(findings[0].startswith('Core/Planted.cpp: runs before main and reaches ' + reached), findings[0])


if __name__ == '__main__':
    unittest.main()
