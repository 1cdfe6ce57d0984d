"""The reading of LAYERS.md (layer_table.py): a table that says too little
is refused rather than read as a looser one."""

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


class TableReading(unittest.TestCase):
    def test_a_table_that_says_too_little_is_refused(self):
        circles = TABLE[:TABLE.index('### ')]
        cases = [
            ('a layer without a path', '| Layer | Name | Paths |\n|---|---|---|\n| 0 | Base | Base/ |\n'),
            ('an entry without its reason', TABLE.replace('| A flare draws for its camera. |', '| |')),
            ('a row naming no pair nor edge', TABLE.replace('`Core/Flare` -> `Core/Camera`', '`Core/Flare`, `Core/Camera`')),
            ('a pair outside its circle', TABLE.replace('`Core/Flare` -> `Core/Camera`', '`Core/Flare` <-> `Core/Grammar`')),
            ('a circle of a folder', circles + '### Folder\n\nFiles (2):\n- `Core/`, `Kits/Audio/`\n'),
            ('a circle of file patterns', circles + '### Patterns\n\nFiles (2): `Core/Camera.*`, `Core/Light.*`\n'),
            ('a size that is not the list', TABLE.replace('Files (4)', 'Files (5)')),
            ('a file in two circles', TABLE + '## Circles\n\n### Again\n\nFiles (2): `Core/Camera`, `Core/Grammar`\n'),
            ('a file named twice', TABLE.replace('- `Core/Flare`', '- `Core/Flare`, `Core/Light`')),
        ]
        for name, table in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                with open(os.path.join(root, 'LAYERS.md'), 'w') as f:
                    f.write(table)
                with self.assertRaises(SystemExit):
                    layer_check.read_table(os.path.join(root, 'LAYERS.md'))


if __name__ == '__main__':
    unittest.main()
