#!/usr/bin/env python3
"""The benchmark survey: every row of bench/targets.txt, engine beside its
same-run baseline.

Each round runs every binary the rows name once (only the benchmarks the rows
need), pinned to one core, the binaries in turn (reversed every other round);
a row's ratio is engine over baseline within one run of its binary, and the
table gives the median of the rounds with their lowest and highest. A row
meets its target when the median is at or under it.

    python3 bench/survey.py [--build build] [--rounds 4] [--core N]
                            [--rows REGEX] [--min-time SECONDS] [--out DIR] [--check]

Writes the table to the standard output and, in DIR (default
<build>/bench-survey), survey.txt, survey.json (every round's values) and
survey.png (each row's ratio over its target, with its spread).
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Tools", "ToolFiles"))
import tool_files  # noqa: E402  (the tools' one whole-file reader and writer)

TOOL = "survey.py"


class Parser(argparse.ArgumentParser):
    """Our tools' convention: a mistake is one line naming it, then the usage,
    on the standard error, and exit code 2."""

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {message}\n")
        self.print_usage(sys.stderr)
        sys.exit(2)


def whole_at_least_one(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number of 1 or more")
    return value


def seconds_above_zero(text):
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not (value > 0.0 and value < float("inf")):
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of seconds above 0")
    return text


def regular_expression(text):
    try:
        re.compile(text)
    except re.error as error:
        raise argparse.ArgumentTypeError(f"{text!r} is not a regular expression ({error})")
    return text


def area_build(build):
    """Why the build's benchmarks are no use for measuring (CI's build: an
    area's benchmarks in one program), or None."""
    try:
        cache = tool_files.read_bytes(os.path.join(build, "CMakeCache.txt")).decode("utf-8", "replace")
        if any(line.strip() in ("QUARN_BENCH_AREAS:BOOL=ON", "QUARN_BENCH_AREAS:STRING=ON") for line in cache.splitlines()):
            return "it was configured with QUARN_BENCH_AREAS=ON (CI's settings)"
    except tool_files.FileProblem:
        pass  # no cache to tell: the programs in the folder do
    areas = sorted(n for n in os.listdir(os.path.join(build, "bench")) if n.startswith("bench_area_"))
    if areas:
        return f"it holds the area programs of a CI build ({areas[0]}, ...)"
    return None


def parse_targets(path):
    rows = []
    for number, line in enumerate(tool_files.read_text(path, TOOL).splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = [field.strip() for field in line.split("|")]
        if len(fields) != 5:
            sys.exit(f"{path}:{number}: expected 5 fields separated by '|', found {len(fields)}")
        name, binary, engine, baseline, target = fields
        if target == "-":
            limit = None
        else:
            match = re.fullmatch(r"<=\s*([0-9.]+)", target)
            if not match:
                sys.exit(f"{path}:{number}: a target is '<= x' or '-', not '{target}'")
            limit = float(match.group(1))
        rows.append({"row": name, "binary": binary, "engine": engine,
                     "baseline": None if baseline == "-" else baseline, "target": limit})
    return rows


# A measurement is "<benchmark name>" or "<benchmark name>:<kind>"; the kind
# is cpu, items or a counter. Names hold colons too (iterations:50), so the
# kind is what follows the last colon when the whole is not a listed name.
def split_measure(text, listed):
    if text in listed or ":" not in text:
        return text, "real"
    name, _, kind = text.rpartition(":")
    return name, kind


def base_name(name):
    # Aggregates of repeated runs are named after their run.
    return re.sub(r"_(mean|median|stddev|cv)$", "", name)


def value_of(entry, kind):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry.get("time_unit", "ns")]
    if kind == "real":
        return entry["real_time"] * scale
    if kind == "cpu":
        return entry["cpu_time"] * scale
    if kind == "items":
        rate = entry.get("items_per_second")
        return 1.0 / rate if rate else None
    value = entry.get(kind)
    return float(value) if value is not None else None


def listed_names(path):
    try:
        out = subprocess.run([path, "--benchmark_list_tests=true"], capture_output=True, text=True, timeout=120).stdout
    except (OSError, subprocess.TimeoutExpired):
        return set()
    return set(out.split())


def run_binary(path, names, core, min_time):
    pattern = "^(" + "|".join(re.escape(n) for n in sorted(names)) + ")$"
    # The report goes to a file of its own: some binaries print lines of
    # their own (the managed runtime's search path) on the standard output.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        command = ["taskset", "-c", str(core), path, "--benchmark_filter=" + pattern,
                   "--benchmark_out=" + out.name, "--benchmark_out_format=json"]
        if min_time:
            command.append(f"--benchmark_min_time={min_time}")
        result = subprocess.run(command, capture_output=True, text=True)
        try:
            with open(out.name, encoding="utf-8") as f:
                report = json.load(f)
        except (OSError, json.JSONDecodeError):
            return None, result.stderr.strip().splitlines()[-1:] or ["no report"]
    return {b["name"]: b for b in report.get("benchmarks", []) if not b.get("error_occurred")}, None


def format_cores(cores):
    """Cores as taskset writes them: 0-3,6."""
    spans = []
    for core in cores:
        if spans and spans[-1][1] == core - 1:
            spans[-1][1] = core
        else:
            spans.append([core, core])
    return ",".join(f"{a}-{b}" if a != b else str(a) for a, b in spans)


def main():
    parser = Parser(prog="survey.py", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder whose bench/ programs are surveyed (default: build)")
    parser.add_argument("--rounds", type=whole_at_least_one, default=4, help="how many times each binary runs (default: 4)")
    # The caller's own cores, not the machine's: a survey started under
    # taskset stays where it was put.
    allowed = sorted(os.sched_getaffinity(0))
    parser.add_argument("--core", type=int, default=allowed[-1],
                        help="the core to pin the binaries to (default: the last this process may run on)")
    parser.add_argument("--rows", default="", type=regular_expression, help="only rows whose name matches this regular expression")
    parser.add_argument("--min-time", default=None, type=seconds_above_zero,
                        help="the benchmarks' --benchmark_min_time in seconds (default: their own)")
    parser.add_argument("--targets", default=os.path.join(HERE, "targets.txt"), help="the rows (default: bench/targets.txt)")
    parser.add_argument("--out", default="", help="the folder of survey.txt, .json and .png (default: <build>/bench-survey)")
    parser.add_argument("--check", action="store_true", help="only check that every row names benchmarks its binary has")
    parser.add_argument("--chart-from", default="", help="only draw the chart of a survey.json into survey.png beside it")
    args = parser.parse_args()
    if args.chart_from:
        saved = tool_files.read_json(args.chart_from, TOOL, dict)
        if not (isinstance(saved.get("rows"), list) and all(isinstance(row, dict) for row in saved["rows"])
                and all(isinstance(saved.get(load), list) and len(saved[load]) == 3 for load in ("load_before", "load_after"))):
            tool_files.refuse(TOOL, f"{args.chart_from} is no survey (rows, load_before and load_after as survey.py writes them)")
        drawn = chart(saved["rows"], os.path.join(os.path.dirname(args.chart_from), "survey.png"), saved["load_before"], saved["load_after"])
        sys.exit(0 if drawn else 1)

    if args.core not in allowed:
        sys.exit(f"survey.py: core {args.core} is not one this process may run on ({format_cores(allowed)})")
    if not os.path.isdir(os.path.join(args.build, "bench")):
        sys.exit(f"survey.py: no benchmarks in {os.path.join(args.build, 'bench')} (make benchmarks BUILD={args.build} builds them)")
    unusable = area_build(args.build)
    if unusable:
        sys.exit(f"survey.py: {args.build} cannot be surveyed: {unusable}, whose benchmarks share programs and are not "
                 f"for measuring; survey a build made without CI=true (make benchmarks)")
    listed = parse_targets(args.targets)
    rows = [r for r in listed if re.search(args.rows, r["row"])]
    if listed and not rows:
        sys.exit(f"survey.py: no row of {args.targets} matches --rows {args.rows!r}")
    out = args.out or os.path.join(args.build, "bench-survey")
    try:
        os.makedirs(out, exist_ok=True)
    except OSError as error:
        tool_files.refuse(TOOL, f"{out} cannot be the survey's folder ({error.strerror or error})")
    for name in ("survey.txt", "survey.json"):
        try:
            tool_files.check_output(os.path.join(out, name))
        except tool_files.FileProblem as problem:
            tool_files.refuse(TOOL, problem)

    binaries = {}
    for row in rows:
        binary = row["binary"]
        path = os.path.join(args.build, "bench", "bench_" + binary)
        if binary not in binaries:
            binaries[binary] = {"path": path, "listed": listed_names(path), "names": set()}
        entry = binaries[binary]
        for side in ("engine", "baseline"):
            if row[side] is None:
                continue
            known = entry["listed"] | {n + "_" + a for n in entry["listed"] for a in ("mean", "median")}
            name, kind = split_measure(row[side], known)
            row[side + "_measure"] = (name, kind)
            if base_name(name) in entry["listed"]:
                entry["names"].add(base_name(name))
            else:
                row["missing"] = f"{binary} has no benchmark {name}"

    if args.check:
        missing = [row["missing"] for row in rows if "missing" in row]
        for text in missing:
            print(text)
        sys.exit(1 if missing else 0)

    load_before = os.getloadavg()
    started = time.time()
    order = [b for b in binaries if binaries[b]["names"]]
    results = {b: [] for b in order}
    for round_index in range(args.rounds):
        for binary in (order if round_index % 2 == 0 else list(reversed(order))):
            entry = binaries[binary]
            print(f"round {round_index + 1}/{args.rounds}: bench_{binary}", file=sys.stderr, flush=True)
            found, error = run_binary(entry["path"], entry["names"], args.core, args.min_time)
            results[binary].append(found)
            if error:
                print(f"  bench_{binary} failed: {error[0]}", file=sys.stderr)
    load_after = os.getloadavg()

    for row in rows:
        row["ratios"] = []
        if "missing" in row:
            continue
        for found in results.get(row["binary"], []):
            if not found:
                continue
            name, kind = row["engine_measure"]
            engine = value_of(found[name], kind) if name in found else None
            if row["baseline"] is None:
                ratio = engine
            else:
                bname, bkind = row["baseline_measure"]
                baseline = value_of(found[bname], bkind) if bname in found else None
                ratio = engine / baseline if engine is not None and baseline else None
                row.setdefault("engine_values", []).append(engine)
                row.setdefault("baseline_values", []).append(baseline)
            if ratio is not None:
                row["ratios"].append(ratio)
        if row["ratios"]:
            row["median"] = statistics.median(row["ratios"])
            row["low"] = min(row["ratios"])
            row["high"] = max(row["ratios"])

    def verdict(row):
        if "missing" in row:
            return "missing: " + row["missing"]
        if "median" not in row:
            return "failed"
        if row["target"] is None:
            return "no target"
        if row["median"] <= row["target"]:
            return "met"
        return "near" if row["low"] <= row["target"] else "MISSED"

    def shown(value):
        if value is None:
            return "-"
        for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
            if value >= scale:
                return f"{value / scale:.3g} {unit}"
        return f"{value / 1e-9:.3g} ns"

    lines = []
    header = ("row", "engine", "baseline", "ratio (low-high)", "target", "verdict")
    table = [header]
    for row in rows:
        engine = statistics.median([v for v in row.get("engine_values", []) if v is not None] or [0]) if row["baseline"] else None
        baseline = statistics.median([v for v in row.get("baseline_values", []) if v is not None] or [0]) if row["baseline"] else None
        ratio = f"{row['median']:.2f} ({row['low']:.2f}-{row['high']:.2f})" if "median" in row else "-"
        target = f"<= {row['target']:g}" if row["target"] is not None else "-"
        table.append((row["row"], shown(engine) if row["baseline"] else "(ratio)", shown(baseline) if row["baseline"] else "-",
                      ratio, target, verdict(row)))
    widths = [max(len(r[i]) for r in table) for i in range(len(header))]
    for index, r in enumerate(table):
        lines.append(" | ".join(cell.ljust(widths[i]) for i, cell in enumerate(r)).rstrip())
        if index == 0:
            lines.append("-+-".join("-" * w for w in widths))
    minutes = (time.time() - started) / 60.0
    lines.append("")
    lines.append(f"{args.rounds} rounds pinned to core {args.core}, {minutes:.1f} min; load average before "
                 f"{load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f}, after {load_after[0]:.2f} {load_after[1]:.2f} {load_after[2]:.2f}")
    text = "\n".join(lines)
    print(text)
    tool_files.write_text(os.path.join(out, "survey.txt"), text + "\n", TOOL)
    tool_files.write_text(os.path.join(out, "survey.json"),
                          json.dumps({"rounds": args.rounds, "core": args.core, "load_before": load_before, "load_after": load_after,
                                      "rows": [{k: v for k, v in row.items() if not k.endswith("_measure")} for row in rows]}, indent=1),
                          TOOL)
    drawn = chart(rows, os.path.join(out, "survey.png"), load_before, load_after)
    print(f"\nwritten to {out}/survey.txt, survey.json" + (" and survey.png" if drawn else " (no chart)"), file=sys.stderr)
    # A survey whose rows could not all be measured did not do its work.
    unmeasured = [row["row"] + ": " + verdict(row) for row in rows if "missing" in row or "median" not in row]
    if unmeasured:
        print(f"survey.py: {len(unmeasured)} of {len(rows)} rows not measured: " + "; ".join(unmeasured), file=sys.stderr)
        sys.exit(1)


def chart(rows, path, load_before, load_after):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        # Debian's matplotlib belongs to the system's interpreter, which may
        # not be the first python3 on the path.
        system = "/usr/bin/python3"
        saved = os.path.join(os.path.dirname(path), "survey.json")
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system) and os.path.exists(saved):
            return subprocess.run([system, os.path.abspath(__file__), "--chart-from", saved]).returncode == 0
        print("no chart: python3-matplotlib is not installed (Tools/install-deps.sh installs it)", file=sys.stderr)
        return False
    drawn = [r for r in rows if "median" in r]
    if not drawn:
        print("no chart: no row was measured", file=sys.stderr)
        return False
    height = max(4.0, 0.28 * len(drawn) + 1.5)
    figure, axes = plt.subplots(figsize=(11, height))
    for y, row in enumerate(drawn):
        target = row["target"]
        colour = "grey" if target is None else ("tab:green" if row["median"] <= target else
                                                 "tab:orange" if row["low"] <= target else "tab:red")
        axes.errorbar(row["median"], y, xerr=[[row["median"] - row["low"]], [row["high"] - row["median"]]],
                      fmt="o", color=colour, ecolor=colour, capsize=3, markersize=5)
        if target is not None:
            axes.plot([target, target], [y - 0.4, y + 0.4], color="black", linewidth=1.5)
    axes.set_yticks(range(len(drawn)))
    axes.set_yticklabels([r["row"] for r in drawn], fontsize=7)
    axes.invert_yaxis()
    axes.set_xscale("log")
    from matplotlib.ticker import FormatStrFormatter
    axes.xaxis.set_major_formatter(FormatStrFormatter("%g"))
    axes.xaxis.set_minor_formatter(FormatStrFormatter("%g"))
    axes.tick_params(axis="x", which="minor", labelsize=7)
    axes.axvline(1.0, color="lightgrey", linewidth=0.8, zorder=0)
    axes.set_xlabel("engine / baseline (median of the rounds, bar: lowest to highest); black tick: target")
    axes.set_title(f"Benchmark survey (load {load_before[0]:.1f} before, {load_after[0]:.1f} after): "
                   "green met, orange near, red missed, grey no target", fontsize=9)
    axes.grid(axis="x", which="both", color="whitesmoke")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    return True


if __name__ == "__main__":
    main()
