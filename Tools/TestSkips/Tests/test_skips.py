"""A skip in a suite that passed reaches the list with its reason and fails
the run unless it is by design. The probe is a test executable like any other
(SkipProbe.cpp), run as CTest runs it."""

import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import skips  # noqa: E402

PROBE = os.environ.get("QUARN_SKIP_PROBE", "")
SECOND_PLAYER_START = "another suite's player ran in this process; the player starts once per process"
CHILD_SIDE = "started by the two-process tests"


@unittest.skipUnless(os.path.exists(PROBE), "QUARN_SKIP_PROBE names no probe (the build's test sets it)")
class SkipListTest(unittest.TestCase):
    def run_probe(self, test_filter, reason):
        """(exit code, the list's text, whether the list passes the run)"""
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "skips.log")
            environment = dict(os.environ, QUARN_SKIP_LOG=log, QUARN_SKIP_PROBE_REASON=reason,
                               GTEST_FILTER=test_filter, THREAD_CHECKER_TEST_PROCESS="")
            run = subprocess.run([PROBE], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 timeout=120)
            listing = io.StringIO()
            by_design = skips.read_by_design(os.path.join(os.path.dirname(skips.__file__), "by-design.txt"))
            passes = skips.report(skips.read_log(log), by_design, listing)
            return run.returncode, listing.getvalue(), passes

    def test_a_second_player_start_skipped_in_a_passing_suite_fails_the_run(self):
        code, listing, passes = self.run_probe("SkipProbe.*", SECOND_PLAYER_START)
        self.assertEqual(code, 0, "the suite itself passes, as CTest sees it")
        self.assertIn(f"quarn-skip-probe:SkipProbe.SkipsForThePlantedReason: {SECOND_PLAYER_START} [NOT BY DESIGN]",
                      listing)
        self.assertFalse(passes, listing)

    def test_a_child_side_skipped_by_design_is_listed_and_passes(self):
        code, listing, passes = self.run_probe("SkipProbe.*", CHILD_SIDE)
        self.assertEqual(code, 0)
        self.assertIn(f"SkipProbe.SkipsForThePlantedReason: {CHILD_SIDE} [by design", listing)
        self.assertTrue(passes, listing)

    def test_a_run_without_skips_lists_none_and_passes(self):
        code, listing, passes = self.run_probe("SkipProbe.Passes", SECOND_PLAYER_START)
        self.assertEqual(code, 0)
        self.assertIn("Skipped tests: 0", listing)
        self.assertTrue(passes, listing)


if __name__ == "__main__":
    unittest.main()
