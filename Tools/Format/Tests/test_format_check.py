"""The format check on a small repository: a change whose new lines keep
the house style passes, one that adds a line out of it fails naming that
line, a line out of style the change did not touch is left alone, every
commit pushed after the last merge is held to the style, not only the
last, a branch that merged main is held to its own lines only, and a clone
without the parent commit has nothing to compare."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', 'format_check.py')
STYLE = os.path.join(HERE, '..', '..', '..', '.clang-format')

BEFORE = '''// Out of style before the change, and left so.
int Old( int a ) { return a; }

int Twice(int value)
{
    return 2 * value;
}
'''


def git(root, *arguments):
    subprocess.run(['git', '-C', root, '-c', 'user.name=Test', '-c', 'user.email=test@example.invalid'] + list(arguments),
                   check=True, capture_output=True)


@unittest.skipUnless(shutil.which('clang-format-14') or shutil.which('clang-format'), 'needs clang-format (Tools/install-deps.sh)')
class FormatCheck(unittest.TestCase):
    def run_check(self, added, first_commit_only=False):
        with tempfile.TemporaryDirectory() as root:
            git(root, 'init', '-q')
            shutil.copy(STYLE, os.path.join(root, '.clang-format'))
            with open(os.path.join(root, 'Thing.cpp'), 'w') as f:
                f.write(BEFORE)
            git(root, 'add', '.')
            git(root, 'commit', '-q', '-m', 'first')
            if not first_commit_only:
                with open(os.path.join(root, 'Thing.cpp'), 'a') as f:
                    f.write(added)
                git(root, 'commit', '-q', '-am', 'second')
            return subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True)

    def test_touched_lines_are_held_to_the_style(self):
        cases = [
            ('a function in the style', '\nint Thrice(int value)\n{\n    return 3 * value;\n}\n', 0, None),
            ('braces on the line of the function', '\nint Thrice(int value) {\n    return 3 * value;\n}\n', 1,
             'Thing.cpp:9: not in the house style'),
            ('two spaces of indent', '\nint Thrice(int value)\n{\n  return 3 * value;\n}\n', 1, 'Thing.cpp:11: not in the house style'),
        ]
        for name, added, status, expected in cases:
            with self.subTest(name):
                run = self.run_check(added)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                if expected:
                    self.assertIn(expected, run.stdout)
                self.assertNotIn('Thing.cpp:2:', run.stdout, 'the old line out of style was not touched')

    def test_a_branch_that_merged_main_answers_for_its_own_lines(self):
        with tempfile.TemporaryDirectory() as root:
            git(root, 'init', '-q', '-b', 'main')
            shutil.copy(STYLE, os.path.join(root, '.clang-format'))
            with open(os.path.join(root, 'Thing.cpp'), 'w') as f:
                f.write(BEFORE)
            git(root, 'add', '.')
            git(root, 'commit', '-q', '-m', 'first')
            git(root, 'checkout', '-q', '-b', 'work')
            with open(os.path.join(root, 'Work.cpp'), 'w') as f:
                f.write('int Thrice(int value)\n{\n    return 3 * value;\n}\n')
            git(root, 'add', '.')
            git(root, 'commit', '-q', '-m', 'work in the style')
            git(root, 'checkout', '-q', 'main')
            with open(os.path.join(root, 'Main.cpp'), 'w') as f:
                f.write('int Four( ) { return 4; }\n')
            git(root, 'add', '.')
            git(root, 'commit', '-q', '-m', 'main out of the style')
            git(root, 'checkout', '-q', 'work')
            git(root, 'merge', '-q', '--no-edit', 'main')
            run = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            self.assertIn('main...HEAD', run.stdout)
            # Main's own line is main's to answer for: on main, a merge holds what it brings.
            git(root, 'checkout', '-q', 'main')
            git(root, 'commit', '-q', '--allow-empty', '-m', 'after')
            run = subprocess.run([sys.executable, SCRIPT, '--root', root, '--base', 'HEAD~2'], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
            self.assertIn('Main.cpp:1: not in the house style', run.stdout)

    def test_every_commit_after_the_last_merge_is_held_to_the_style(self):
        # main: a first commit, a branch merged, then plain commits pushed
        # together; each case adds one file in the first of them and a
        # line in the style in the last.
        cases = [
            ('a source out of the style', 'Early.cpp', 'int Early( ) { return 1; }\n', 'Early.cpp:1: not in the house style'),
            ('an implementation file of templates', 'Early.ipp', 'template <class T> T Early( T v ) { return v; }\n',
             'Early.ipp:1: not in the house style'),
            ('an Objective-C file', 'Early.m', 'int Early( ) { return 1; }\n', 'Early.m:1: not in the house style'),
            ('an Objective-C++ file', 'Early.mm', 'int Early( ) { return 1; }\n', 'Early.mm:1: not in the house style'),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                git(root, 'init', '-q', '-b', 'main')
                shutil.copy(STYLE, os.path.join(root, '.clang-format'))
                with open(os.path.join(root, 'Thing.cpp'), 'w') as f:
                    f.write(BEFORE)
                git(root, 'add', '.')
                git(root, 'commit', '-q', '-m', 'first')
                git(root, 'checkout', '-q', '-b', 'work')
                with open(os.path.join(root, 'Work.cpp'), 'w') as f:
                    f.write('int Thrice(int value)\n{\n    return 3 * value;\n}\n')
                git(root, 'add', '.')
                git(root, 'commit', '-q', '-m', 'work')
                git(root, 'checkout', '-q', 'main')
                git(root, 'merge', '-q', '--no-ff', '--no-edit', 'work')
                for file, content in ((path, text), ('Late.cpp', 'int Late()\n{\n    return 2;\n}\n')):
                    with open(os.path.join(root, file), 'w') as f:
                        f.write(content)
                    git(root, 'add', '.')
                    git(root, 'commit', '-q', '-m', 'pushed: ' + file)
                run = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn(expected, run.stdout)
                self.assertNotIn('Thing.cpp:2:', run.stdout, 'the line before the merge is not the push\'s')

    def test_a_clone_without_the_parent_has_nothing_to_check(self):
        run = self.run_check('', first_commit_only=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn('no HEAD^1 in this clone', run.stdout)


if __name__ == '__main__':
    unittest.main()
