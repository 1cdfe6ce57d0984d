#!/usr/bin/env python3
"""A clone in a folder whose path holds a blank, an apostrophe and a letter
outside ASCII configures, and builds the managed assemblies and the C++ tool that writes
one of their sources: every build step that writes a path into a file or
hands one to a command keeps it whole there.

    any_folder_build.py SOURCE_TREE

Copies the tree's files (those git knows, or would add) into a scratch
folder in the temporary folder, builds there and removes it. Exit 0 when
the build passes, 1 with the failing step's last lines otherwise.
"""

import os
import shutil
import subprocess
import sys
import tempfile

FOLDER = "Quarn fa\u00e7ade Bob's x"
# The managed assemblies, in the order the build makes them; the last one
# waits for quarn-literals, a C++ program, and the source it writes.
TARGETS = ['Assembly-CSharp']


def tree_files(source):
    listed = subprocess.run(['git', '-C', source, 'ls-files', '-z', '--cached', '--others', '--exclude-standard'],
                            capture_output=True, check=True).stdout
    return [name for name in listed.decode('utf-8', 'surrogateescape').split('\0') if name]


def copy_tree(source, destination):
    for name in tree_files(source):
        origin = os.path.join(source, name)
        if not os.path.isfile(origin):
            continue  # removed from the working tree and not yet from git's index
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(origin, target, follow_symlinks=False)


def run(step, command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        output = result.stdout.decode('utf-8', 'replace').splitlines()
        sys.stderr.write('%s failed (exit %d):\n%s\n' % (step, result.returncode, '\n'.join(output[-40:])))
        return False
    return True


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: any_folder_build.py SOURCE_TREE\n')
        return 2
    source = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix='any-folder-')
    try:
        clone = os.path.join(scratch, FOLDER)
        os.mkdir(clone)
        copy_tree(source, clone)
        # A link to the folder would hand the build a path without the blank.
        real = os.path.realpath(clone)
        if ' ' not in real or not any(ord(letter) > 127 for letter in real):
            sys.stderr.write('the clone\'s real path %s lacks a blank or a letter outside ASCII\n' % real)
            return 1
        build = os.path.join(clone, 'build')
        if not run('configure', ['cmake', '-S', clone, '-B', build, '-G', 'Ninja', '-DQUARN_DEBUG_INFO=none']):
            return 1
        if not run('build', ['cmake', '--build', build, '-j', os.environ.get('JOBS', '2'), '--target'] + TARGETS):
            return 1
        for assembly in ('QuarnEngine', 'Assembly-CSharp-firstpass', 'Assembly-CSharp'):
            if not os.path.isfile(os.path.join(build, 'bundle', 'Data', 'Managed', assembly + '.dll')):
                sys.stderr.write('the build passed without making %s.dll\n' % assembly)
                return 1
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
