"""The developer tools refuse what they cannot use with one line that names
it, not a traceback, and do nothing else: a missing build folder, file or
table, a number out of range, an unknown option. A tool that could not do
its work says so with its exit code; every tool answers --help on the
standard output with exit code 0, and a bad option with one line on the
standard error and exit code 2."""

import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("QUARN_TOOLS_BUILD", os.path.join(ROOT, "build"))
NETWORK_SERVICES = os.path.join(BUILD, "tests", "quarn-network-services")
DATABUILD = os.path.join(BUILD, "Tools", "DataBuilder", "quarn-databuild")
LITERALS = os.path.join(BUILD, "Tools", "DataBuilder", "quarn-literals")
BINDGEN = os.path.join(BUILD, "Tools", "BindingGenerator", "quarn-bindgen")
MANAGED_TESTS = os.path.join(BUILD, "tests", "quarn-managed-tests")
STAND_IN = [sys.executable, os.path.join(ROOT, "Tools", "ServiceStandIn", "service_stand_in.py")]
SURVEY = [sys.executable, os.path.join(ROOT, "bench", "survey.py")]


def run(command, timeout=60, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL, **kwargs)


class OneLine(unittest.TestCase):
    def assertRefused(self, result, *words):
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        lines = result.stderr.strip().splitlines()
        self.assertTrue(lines, "nothing said")
        for word in words:
            self.assertIn(word, lines[0])


class Survey(OneLine):
    survey = SURVEY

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


    def test_bad_options_are_refused_before_anything_is_made(self):
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "bench"))
            out = os.path.join(folder, "out")
            for arguments, named in ((["--rounds", "0"], "--rounds: '0' is not a whole number of 1 or more"),
                                     (["--rounds", "two"], "--rounds: 'two' is not a whole number of 1 or more"),
                                     (["--min-time", "abc"], "--min-time: 'abc' is not a number of seconds above 0"),
                                     (["--min-time", "0"], "--min-time: '0' is not a number of seconds above 0"),
                                     (["--rows", "("], "--rows: '(' is not a regular expression"),
                                     (["--colour"], "unrecognized arguments: --colour")):
                with self.subTest(arguments=arguments):
                    result = run(self.survey + ["--build", folder, "--out", out] + arguments)
                    self.assertEqual(result.returncode, 2)
                    self.assertRefused(result, named)
                    self.assertFalse(os.path.exists(out))

    def test_a_ci_build_is_refused_as_no_build_to_measure(self):
        for kind in ("cache", "programs"):
            with self.subTest(kind=kind), tempfile.TemporaryDirectory() as folder:
                os.makedirs(os.path.join(folder, "bench"))
                if kind == "cache":
                    with open(os.path.join(folder, "CMakeCache.txt"), "w") as f:
                        f.write("QUARN_BENCH_AREAS:BOOL=ON\n")
                else:
                    open(os.path.join(folder, "bench", "bench_area_Core"), "w").close()
                result = run(self.survey + ["--build", folder, "--rounds", "1"])
                self.assertEqual(result.returncode, 1)
                self.assertRefused(result, folder, "CI")
                self.assertFalse(os.path.exists(os.path.join(folder, "bench-survey")))

    def test_rows_that_fail_or_are_missing_fail_the_survey_and_no_chart_is_claimed(self):
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "bench"))
            # A binary that lists its benchmarks and then fails to run them.
            fake = os.path.join(folder, "bench", "bench_Fake")
            with open(fake, "w") as f:
                f.write("#!/bin/sh\ncase \"$1\" in --benchmark_list_tests*) echo BM_Engine; echo BM_Base;; *) exit 1;; esac\n")
            os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
            targets = os.path.join(folder, "targets.txt")
            with open(targets, "w") as f:
                f.write("Runs but fails | Fake | BM_Engine | BM_Base | <= 2\nNot there | Fake | BM_Gone | BM_Base | -\n")
            result = run(self.survey + ["--build", folder, "--targets", targets, "--rounds", "1", "--out", folder])
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertNotIn("Traceback", result.stderr)
            self.assertIn("survey.py: 2 of 2 rows not measured: Runs but fails: failed; Not there: missing: Fake has no benchmark BM_Gone",
                          result.stderr)
            self.assertNotIn("survey.png", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(folder, "survey.png")))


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


class StandIn(OneLine):
    def test_settings_of_the_wrong_shape_are_named_with_the_first_wrong_value(self):
        cases = (([{"friends": {}}], "the whole is an array, where an object of sections belongs"),
                 ({"friends": 5}, "friends is a whole number, where an object belongs"),
                 ({"friends": {"standIn": []}}, "friends.standIn is an array, where an object belongs"),
                 ({"chatter": {"baseUrl": None}}, "chatter.baseUrl is null, where a text belongs"),
                 ({"highscores": {"standIn": {"holdAnswers": {"/web/register": "soon"}}}},
                  "highscores.standIn.holdAnswers./web/register is a text, where a number of seconds belongs"))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "services.json")
            for settings, wrong in cases:
                with self.subTest(wrong=wrong):
                    with open(path, "w") as f:
                        json.dump(settings, f)
                    result = run(STAND_IN + ["--services", path])
                    self.assertEqual(result.returncode, 1)
                    self.assertRefused(result, path + " has a wrong value: " + wrong)
                    self.assertEqual(result.stdout, "", "it started serving")

    def test_help_tells_every_option_and_bad_options_get_one_line(self):
        result = run(STAND_IN + ["--help"])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")
        options = result.stdout.split("\noptions:\n", 1)[1]
        for option in ("--services FILE", "--cert FILE", "--key FILE", "--tls-dir DIR", "--write-services FILE", "--log FILE"):
            line = next((l for l in options.splitlines() if l.strip().startswith(option)), "")
            told = line.strip()[len(option):].strip() or options.split(line, 1)[1].splitlines()[1].strip()
            self.assertTrue(told and not told.startswith("--"), option + " has no help:\n" + options)
        for arguments, named in ((["--colour"], "unrecognized arguments: --colour"),
                                 (["--cert", "a.pem"], "--cert and --key go together")):
            with self.subTest(arguments=arguments):
                refused = run(STAND_IN + arguments)
                self.assertEqual(refused.returncode, 2)
                self.assertRefused(refused, "service_stand_in.py: " + named)


class WholeFiles(OneLine):
    """The stand-in and the survey read and write through one reader and one
    writer: whatever stands where a file should be read or written ends
    either with one line naming it and exit code 1, and nothing is waited on."""

    def test_each_file_that_cannot_be_used_is_refused_in_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            def place(name, content):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(content)
                return path
            fifo = os.path.join(folder, "fifo")
            os.mkfifo(fifo)
            binary = place("binary", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR")
            latin = place("latin", '{"friends": {"appId": "caf\u00e9"}}'.encode("latin-1"))
            deep = place("deep.json", b"[" * 100000 + b"]" * 100000)
            array = place("array.json", b"[1, 2]")
            no_survey = place("survey.json", b'{"rows": 3}')
            unterminated = place("comment.json", b'{"friends": {}} /* to the end')
            good = place("services.json", b'{"friends": {"baseUrl": "https://127.0.0.1:1"}}')
            os.makedirs(os.path.join(folder, "bench"))
            as_folder = os.path.join(folder, "taken")
            os.makedirs(as_folder)
            os.makedirs(os.path.join(folder, "out", "survey.txt"))
            targets = place("targets.txt", b"")
            survey = SURVEY + ["--build", folder, "--rounds", "1"]
            cases = (
                ("stand-in, settings a FIFO", STAND_IN + ["--services", fifo], fifo + " is not a regular file (a FIFO)"),
                ("stand-in, settings a device", STAND_IN + ["--services", os.devnull], os.devnull + " is not a regular file (a device)"),
                ("stand-in, settings a folder", STAND_IN + ["--services", folder], folder + " is not a regular file (a folder)"),
                ("stand-in, settings binary", STAND_IN + ["--services", binary], binary + " is not text"),
                ("stand-in, settings not UTF-8", STAND_IN + ["--services", latin], latin + " is not UTF-8 text"),
                ("stand-in, settings nested deep", STAND_IN + ["--services", deep], deep + " is not JSON we read"),
                ("stand-in, a comment without its end", STAND_IN + ["--services", unterminated], unterminated + " is not JSON (line 1"),
                ("stand-in, certificate a FIFO", STAND_IN + ["--services", good, "--cert", fifo, "--key", fifo],
                 fifo + " is not a regular file (a FIFO)"),
                ("stand-in, log a FIFO", STAND_IN + ["--services", good, "--log", fifo], fifo + " cannot be written (it is a FIFO)"),
                ("stand-in, written settings a folder", STAND_IN + ["--services", good, "--write-services", as_folder],
                 as_folder + " cannot be written (it is a folder)"),
                ("stand-in, written settings under a file", STAND_IN + ["--services", good, "--write-services", os.path.join(good, "x")],
                 os.path.join(good, "x") + " cannot be written"),
                ("survey, targets a FIFO", survey + ["--targets", fifo], fifo + " is not a regular file (a FIFO)"),
                ("survey, targets a device", survey + ["--targets", os.devnull], os.devnull + " is not a regular file (a device)"),
                ("survey, targets binary", survey + ["--targets", binary], binary + " is not text"),
                ("survey, chart from a FIFO", survey + ["--chart-from", fifo], fifo + " is not a regular file (a FIFO)"),
                ("survey, chart from JSON nested deep", survey + ["--chart-from", deep], deep + " is not JSON we read"),
                ("survey, chart from an array", survey + ["--chart-from", array], array + " holds list, not an object"),
                ("survey, chart from another object", survey + ["--chart-from", no_survey], no_survey + " is no survey"),
                ("survey, output folder a file", survey + ["--targets", targets, "--out", good], good + " cannot be the survey's folder"),
                ("survey, its table's path a folder", survey + ["--targets", targets, "--out", os.path.join(folder, "out")],
                 os.path.join(folder, "out", "survey.txt") + " cannot be written (it is a folder)"),
            )
            for name, command, line in cases:
                with self.subTest(name):
                    result = run(command, timeout=30)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertRefused(result, line)
                    self.assertEqual(len(result.stderr.strip().splitlines()), 1, result.stderr)
                    self.assertEqual(result.stdout, "", "it went on")

    def test_the_stand_in_reads_the_comments_the_player_reads(self):
        text = (b'{\n  /* the friends client\'s */ "friends": {\n'
                b'    "baseUrl": "https://127.0.0.1:1", // moved by the stand-in\n'
                b'    "moreUrl": "http://example.invalid/a//b" /* a // in a text stays */\n  }\n}\n')
        with tempfile.TemporaryDirectory() as folder:
            services = os.path.join(folder, "services.json")
            written = os.path.join(folder, "written.json")
            with open(services, "wb") as f:
                f.write(text)
            result = run(STAND_IN + ["--services", services, "--write-services", written])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(result.stdout.strip().isdigit(), result.stdout)
            with open(written, encoding="utf-8") as f:
                friends = json.load(f)["friends"]
            self.assertEqual(friends["moreUrl"], "http://example.invalid/a//b")
            self.assertEqual(friends["baseUrl"], "http://127.0.0.1:" + result.stdout.strip())

    def test_the_stand_in_takes_and_refuses_the_settings_the_player_does(self):
        # make play gives the player the settings the stand-in wrote: a value
        # the player's reader refuses would start it without its services,
        # and a file it takes would not start the stand-in.
        good = '"friends": {"baseUrl": "https://127.0.0.1:1", "appId": "app", "standIn": {"expiresIn": 60}}'
        cases = (("a byte order mark", b"\xef\xbb\xbf{" + good.encode() + b"}\n", None),
                 ("NaN", b"{" + good.replace("60", "NaN").encode() + b"}", "NaN"),
                 ("minus Infinity", b"{" + good.replace("60", "-Infinity").encode() + b"}", "-Infinity"),
                 ("a number past a double", b"{" + good.replace("60", "1e999").encode() + b"}", "1e999"),
                 ("a whole number of 5000 digits", b"{" + good.replace("60", "9" * 5000).encode() + b"}", "999"),
                 ("half a surrogate pair", b"{" + good.replace('"app"', '"\\ud83d app"').encode() + b"}", "surrogate"),
                 ("a key given twice", b"{" + good.encode() + b", " + good.encode() + b"}", 'the key "friends" is given twice'),
                 ("half a pair as a key", b"{" + good.replace('"appId"', '"\\udc00"').encode() + b"}", "surrogate"))
        with tempfile.TemporaryDirectory() as folder:
            services = os.path.join(folder, "services.json")
            written = os.path.join(folder, "written.json")
            for name, text, refused in cases:
                with self.subTest(name):
                    with open(services, "wb") as f:
                        f.write(text)
                    if os.path.exists(written):
                        os.unlink(written)
                    result = run(STAND_IN + ["--services", services, "--write-services", written])
                    if refused is None:
                        self.assertEqual(result.returncode, 0, result.stderr)
                        with open(written, encoding="utf-8") as f:
                            self.assertEqual(json.load(f)["friends"]["standIn"]["expiresIn"], 60)
                        continue
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertRefused(result, services + " is not JSON", refused)
                    self.assertEqual(result.stdout, "", "it started serving")
                    self.assertFalse(os.path.exists(written))


class NativeTools(OneLine):
    """The C++ tools share one parser: help on the standard output with exit
    code 0, a bad option or operand in one line and the usage on the standard
    error with exit code 2."""

    tools = (DATABUILD, LITERALS, BINDGEN, MANAGED_TESTS, NETWORK_SERVICES)

    def test_help_goes_to_the_standard_output_and_ends_with_exit_code_0(self):
        for tool in self.tools:
            name = os.path.basename(tool)
            with self.subTest(tool=name):
                with subprocess.Popen([tool, "--help"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True) as process:
                    out, err = process.communicate(timeout=30)  # a tool that went on to serve or build would not end
                self.assertEqual(process.returncode, 0, err)
                self.assertEqual(err, "")
                self.assertTrue(out.startswith("usage: " + name + " "), out)
                self.assertIn("\n  --help ", out)

    def test_a_bad_option_or_operand_is_one_line_and_exit_code_2(self):
        cases = [(tool, ["--colour"], "unknown option --colour") for tool in self.tools] + [
            (DATABUILD, ["just-one-folder"], "a build needs the content folder and the data folder"),
            (DATABUILD, ["--list-classes", "content"], "--list-classes goes alone"),
            (DATABUILD, ["--cache"], "--cache needs a value"),
            (LITERALS, ["table.json"], "too few operands: 1 given, 2 needed"),
            (BINDGEN, ["--cs", "a.cs", "table.bindings"], "--header is needed"),
            (MANAGED_TESTS, ["a.dll", "b.dll"], "too many operands"),
        ]
        for tool, arguments, named in cases:
            name = os.path.basename(tool)
            with self.subTest(tool=name, arguments=arguments):
                result = run([tool] + arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertRefused(result, name + ": " + named)
                self.assertEqual(result.stdout, "")

    def test_the_data_tool_names_a_missing_content_folder_and_changes_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            content, data = os.path.join(folder, "no-content"), os.path.join(folder, "Data")
            result = run([DATABUILD, content, data])
            self.assertEqual(result.returncode, 1)
            self.assertRefused(result, "error: the content folder " + content + " is missing")
            self.assertFalse(os.path.exists(data))
            # A folder where the text table should be is named, and nothing is written.
            table, output = os.path.join(folder, "literals.json"), os.path.join(folder, "Literals.cs")
            os.mkdir(table)
            result = run([LITERALS, table, output])
            self.assertEqual(result.returncode, 1)
            self.assertRefused(result, "error: " + table + ": is not a regular file (a folder)")
            self.assertFalse(os.path.exists(output))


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

    def test_a_build_folder_named_with_quotes_stays_one_word_in_the_test_run_and_clean(self):
        # The test run's own shell lines (its temporary folder, home, results
        # and skip log), past the build it stands on; then clean. A quote
        # split a word, and with two of them "rm -rf" was handed a sibling.
        for name in ("Bob's build \u00e9", "Bob's and Ann's `b` \"q\""):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                build = os.path.join(folder, name)
                os.mkdir(build)
                sibling = os.path.join(folder, "Bobs")
                os.mkdir(sibling)
                result = run(["make", "-s", "-C", ROOT, "--no-print-directory", "-o", "build", "-o", "configure", "-o", "deps",
                              "test", "BUILD=" + build, "JOBS=1"])
                self.assertEqual(result.returncode, 0, result.stderr)
                for made in ("test-results.xml", "test-home/runtime"):
                    self.assertTrue(os.path.exists(os.path.join(build, made)), made + " is not in the build folder")
                self.assertFalse(os.path.exists(os.path.join(build, "run-tmp")), "its temporary folder was left")
                result = run(["make", "-s", "-C", ROOT, "--no-print-directory", "clean", "BUILD=" + build])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(folder)), ["Bobs"])


if __name__ == "__main__":
    unittest.main()
