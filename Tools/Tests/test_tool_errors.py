"""The developer tools refuse what they cannot use with one line that names
it, not a traceback, and do nothing else: a missing build folder, file or
table, a number out of range, an unknown option."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("QUARN_TOOLS_BUILD", os.path.join(ROOT, "build"))
NETWORK_SERVICES = os.path.join(BUILD, "tests", "quarn-network-services")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL, **kwargs)


class OneLine(unittest.TestCase):
    def assertRefused(self, result, *words):
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        lines = result.stderr.strip().splitlines()
        self.assertTrue(lines, "nothing said")
        for word in words:
            self.assertIn(word, lines[0])


class Survey(OneLine):
    survey = [sys.executable, os.path.join(ROOT, "bench", "survey.py")]

    def test_a_missing_build_folder_is_refused_and_not_made(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "no-build")
            for extra in ([], ["--check"]):
                self.assertRefused(run(self.survey + ["--build", missing] + extra), missing, "make benchmarks")
            self.assertFalse(os.path.exists(missing))

    def test_it_keeps_to_the_cores_it_was_given(self):
        allowed = sorted(os.sched_getaffinity(0))
        self.assertRefused(run(self.survey + ["--core", str(allowed[-1] + 64)]), "core %d" % (allowed[-1] + 64))
        # Pinned to its first core, it pins the binaries there by default.
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "bench"))
            targets = os.path.join(folder, "targets.txt")
            open(targets, "w").close()
            result = run(self.survey + ["--build", folder, "--targets", targets, "--rounds", "1", "--out", folder],
                         preexec_fn=lambda: os.sched_setaffinity(0, {allowed[0]}))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("pinned to core %d," % allowed[0], result.stdout)


class NetworkServices(OneLine):
    def test_help_says_how_and_serves_nothing(self):
        with subprocess.Popen([NETWORK_SERVICES, "--help"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True) as process:
            out, _ = process.communicate(timeout=10)  # serving would last 60 s
        self.assertEqual(process.returncode, 0)
        self.assertTrue(out.startswith("usage: quarn-network-services"), out)
        self.assertFalse([line for line in out.splitlines() if line.startswith("port ")], out)

    def test_bad_numbers_and_options_are_refused(self):
        for arguments, named in ((["--port", "70000"], "--port 70000"), (["--port", "12x"], "--port 12x"),
                                 (["--relay-port", "-3"], "--relay-port -3"), (["--seconds", "0"], "--seconds 0"),
                                 (["--seconds", "soon"], "--seconds soon"), (["--port"], "--port needs a value"),
                                 (["--colour", "red"], "unknown option --colour")):
            with self.subTest(arguments=arguments):
                result = run([NETWORK_SERVICES] + arguments)
                self.assertEqual(result.returncode, 2)
                self.assertRefused(result, named)
                self.assertEqual(result.stdout, "", "it started serving")


class PythonTools(OneLine):
    def test_missing_files_are_named(self):
        stand_in = [sys.executable, os.path.join(ROOT, "Tools", "ServiceStandIn", "service_stand_in.py")]
        layer_check = [sys.executable, os.path.join(ROOT, "Tools", "LayerCheck", "layer_check.py")]
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "nothing.json")
            not_json = os.path.join(folder, "services.json")
            with open(not_json, "w") as f:
                f.write("{ friends")
            for command, named in ((stand_in + ["--services", missing], missing),
                                   (stand_in + ["--services", not_json], not_json + " is not JSON"),
                                   (stand_in + ["--cert", missing, "--key", missing], missing),
                                   (stand_in + ["--log", os.path.join(folder, "no", "log")], os.path.join(folder, "no", "log")),
                                   (layer_check + ["--root", folder], os.path.join(folder, "LAYERS.md"))):
                with self.subTest(command=command[1:]):
                    self.assertRefused(run(command), named)

    def test_the_dependency_script_refuses_an_unknown_option(self):
        self.assertRefused(run(["bash", os.path.join(ROOT, "Tools", "install-deps.sh"), "--everything"]), "--everything")


class Make(unittest.TestCase):
    def test_make_alone_lists_the_targets(self):
        result = run(["make", "-s", "-C", ROOT, "--no-print-directory"])
        self.assertEqual(result.returncode, 0, result.stderr)
        for target in ("make play", "make test", "make fuzz", "make deps"):
            self.assertIn(target, result.stdout)


if __name__ == "__main__":
    unittest.main()
