"""What a test writes goes with it: its scratch folders, passed or failed, and
the process's temporary folder, where a file a test left fails the process
with the file's name. The probe is a test executable like any other
(ScratchProbe.cpp), run as CTest runs it, in a temporary folder of this
test's own, which must be empty afterwards."""

import os
import subprocess
import tempfile
import unittest

PROBE = os.environ.get("QUARN_SCRATCH_PROBE", "")


@unittest.skipUnless(os.path.exists(PROBE), "QUARN_SCRATCH_PROBE names no probe (the build's test sets it)")
class ScratchFolderTest(unittest.TestCase):
    def test_a_test_leaves_nothing_behind(self):
        cases = [
            # (what, filter, exit code, what its error output names)
            ("a test that fails after writing into its folders", "ScratchProbe.FailsAfterWritingIntoItsFolders", 1, None),
            ("a test that leaves a file in the temporary folder", "ScratchProbe.LeavesAFileInTheTemporaryFolder", 1,
             "quarn-leftover.json"),
            ("a test whose function keeps a folder to the end", "ScratchProbe.KeepsAFunctionsFolderUntilTheProcessEnds", 0,
             None),
            ("a suite's folder and its tests' own", "ScratchProbeSuite.*", 0, None),
        ]
        for what, test_filter, code, named in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as temporary:
                environment = dict(os.environ, TMPDIR=temporary, GTEST_FILTER=test_filter, THREAD_CHECKER_TEST_PROCESS="")
                run = subprocess.run([PROBE], env=environment, capture_output=True, text=True, timeout=120)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                if named is None:
                    self.assertNotIn("in its temporary folder", run.stderr)
                else:
                    self.assertIn("quarn-scratch-probe left 1 files or folders in its temporary folder", run.stderr)
                    self.assertIn(named, run.stderr)
                self.assertEqual(os.listdir(temporary), [])


if __name__ == "__main__":
    unittest.main()
