"""A skip reaches the list with its reason and the CTest entry that ran it,
and fails the run unless it is by design in the build being tested; every
entry CTest itself counted as skipped is listed, and one that wrote no reason
fails the run. The probe is a test executable like any other
(SkipProbe.cpp), run by CTest as `make test` runs it, with its JUnit results."""

import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import skips  # noqa: E402

PROBE = os.environ.get("QUARN_SKIP_PROBE", "")
CTEST = os.environ.get("QUARN_CTEST", "")
BY_DESIGN = os.path.join(os.path.dirname(skips.__file__), "by-design.txt")

SECOND_PLAYER_START = "another suite's player ran in this process; the player starts once per process"
CHILD_SIDE = "started by the two-process tests"
STEPS_ASIDE = ("Stepping aside: this process starts the managed runtime, whose collector can stop for good under the "
               "thread checker (the reason is in cmake/ThreadCheckerStepAside.cpp)")
STEPS_ASIDE_OTHERWISE = "Stepping aside: this suite is slow under the thread checker"
NO_HEAP = "the sanitizer's allocator has no heap to grow"


@unittest.skipUnless(os.path.exists(PROBE) and os.path.exists(CTEST),
                     "QUARN_SKIP_PROBE and QUARN_CTEST name no probe and CTest (the build's test sets them)")
class SkipListTest(unittest.TestCase):
    def run_entries(self, entries, reason, build="plain"):
        """Runs CTest on entries [(name, command)] as `make test` runs it, the
        probe skipping for reason: (the list's text, whether the list passes
        the run)."""
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "skips.log")
            results = os.path.join(folder, "results.xml")
            tests = []
            for name, command in entries:
                quoted = " ".join(f"[==[{part}]==]" for part in command)
                tests.append(f"add_test([==[{name}]==] {quoted})\n"
                             f"set_tests_properties([==[{name}]==] PROPERTIES SKIP_RETURN_CODE 77 "
                             f"ENVIRONMENT_MODIFICATION [==[QUARN_TEST_ENTRY=set:{name}]==])\n")
            with open(os.path.join(folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as testfile:
                testfile.write("".join(tests))
            environment = dict(os.environ, QUARN_SKIP_LOG=log, QUARN_SKIP_PROBE_REASON=reason,
                               THREAD_CHECKER_TEST_PROCESS="")
            subprocess.run([CTEST, "--output-junit", results], cwd=folder, env=environment,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            listing = io.StringIO()
            passes = skips.report(skips.read_log(log), skips.read_by_design(BY_DESIGN), listing, build,
                                  skips.read_ctest_results(results))
            return listing.getvalue(), passes

    def probe(self, name, test_filter):
        return (name, [PROBE, f"--gtest_filter={test_filter}"])

    def test_a_skip_is_judged_by_its_reason_and_the_build(self):
        cases = [
            # (what, reason, build, passes)
            ("a second player start, in a passing suite", SECOND_PLAYER_START, "plain", False),
            ("the child side of a two-process test", CHILD_SIDE, "plain", True),
            ("the thread checker's step aside, outside its build", STEPS_ASIDE, "plain", False),
            ("the thread checker's step aside, under the address checker", STEPS_ASIDE, "sanitize", False),
            ("the thread checker's step aside, in its build", STEPS_ASIDE, "tsan", True),
            ("another reason that steps aside, in the thread checker's build", STEPS_ASIDE_OTHERWISE, "tsan", False),
            ("a checker's allocator, outside the checkers' builds", NO_HEAP, "plain", False),
            ("a checker's allocator, under the address checker", NO_HEAP, "sanitize", True),
        ]
        for what, reason, build, passes in cases:
            with self.subTest(what):
                listing, passed = self.run_entries([self.probe("probe", "SkipProbe.*")], reason, build)
                mark = "[by design" if passes else "[NOT BY DESIGN]"
                self.assertIn(f"quarn-skip-probe:SkipProbe.SkipsForThePlantedReason: {reason} {mark}", listing)
                self.assertIn("  probe: ran, and some of its tests skipped", listing)
                self.assertEqual(passed, passes, listing)

    def test_every_entry_ctest_skipped_is_listed_and_one_that_said_nothing_fails(self):
        entries = [
            self.probe("probe whole", "SkipProbe.SkipsForThePlantedReason"),
            self.probe("probe passing", "SkipProbe.Passes"),
            ("silent", ["sh", "-c", "exit 77"]),
        ]
        listing, passed = self.run_entries(entries, CHILD_SIDE)
        self.assertIn("CTest skipped 2 entries", listing)
        self.assertIn("  probe whole: skipped\n"
                      f"    quarn-skip-probe:SkipProbe.SkipsForThePlantedReason: {CHILD_SIDE} [by design", listing)
        self.assertIn("  silent: skipped\n    silent: skipped, and nothing said why [NOT BY DESIGN]", listing)
        self.assertNotIn("probe passing", listing)
        self.assertFalse(passed, listing)

    def test_a_run_without_skips_lists_none_and_passes(self):
        listing, passed = self.run_entries([self.probe("probe", "SkipProbe.Passes")], SECOND_PLAYER_START)
        self.assertIn("CTest skipped 0 entries; 0 tests or processes skipped, 0 skips not by design", listing)
        self.assertTrue(passed, listing)


class BuildOfTest(unittest.TestCase):
    def test_the_build_is_read_from_the_trees_configuration(self):
        cases = [
            ("", "plain"),
            ("QUARN_SANITIZE:BOOL=ON\nQUARN_TSAN:BOOL=OFF\n", "sanitize"),
            ("QUARN_SANITIZE:BOOL=OFF\nQUARN_TSAN:BOOL=ON\n", "tsan"),
            ("QUARN_FUZZ:BOOL=ON\n", "fuzz"),
        ]
        for cache, build in cases:
            with self.subTest(build), tempfile.TemporaryDirectory() as tree:
                with open(os.path.join(tree, "CMakeCache.txt"), "w", encoding="utf-8") as file:
                    file.write(cache)
                self.assertEqual(skips.build_of(tree), build)


if __name__ == "__main__":
    unittest.main()
