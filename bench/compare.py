#!/usr/bin/env python3
# kelvo benchmarks: runs kelvo and its peers side by side. Licensed under the project's licence.
"""Times the whole-read programs on the generated inputs and prints the table.

It first runs every program once on every input and checks what it counted
against the generator's NAME.counts (a mismatch prints a WARNING row and the
timings that follow are marked); these runs also tell what a round of each
input costs, so that rounds can be cut evenly where the budget would not
cover them all. Then, input by input, it runs the programs back to back,
round after round, so that a slow spell of the shared machine hits every
program alike, and takes each program's median. Seconds are those a program
reports for its one timed call; peak memory is the whole process's maximum
resident set, from the operating system's accounting of the process
(/usr/bin/time, or wait4 where that is missing).

kelvo's rows carry the ratio to their peer on the same input: speed is the
peer's seconds over kelvo's (above 1: kelvo is faster), memory is kelvo's
peak over the peer's. Each kelvo program has a list of peers (PEER_OF): the
first one measured fills the ratio columns, the others measured are given
in the note. The byte-class probe ends every list: its speed is the ceiling
of any byte-at-a-time reader on this machine.

Usage: compare.py --bin DIR --data DIR --out DIR [--budget SECONDS] [--only NAME...]
It writes results.csv, results.txt (the printed table) and results.md (the
same as a Markdown table, for the README) into the --out folder.
"""

import argparse
import csv
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MB = 1_000_000
RUN_TIMEOUT = 300  # seconds for one run of one program

DOT_TOOLS = ["kelvo-dot-read", "peer-graphviz-agread", "peer-graphviz-agmemread", "peer-probe"]
XML_TOOLS = ["kelvo-graphml-read", "kelvo-xml-tree", "kelvo-xml-parse", "peer-igraph", "peer-pugixml",
             "peer-expat", "peer-probe"]
# Each kelvo program's peers, the one its speed is judged against first:
# Graphviz reading a file for the DOT reader, igraph for the GraphML reader,
# pugixml's in-place parse (which builds its own tree) for the XML programs.
PEER_OF = {"kelvo-dot-read": ["peer-graphviz-agread", "peer-graphviz-agmemread", "peer-probe"],
           "kelvo-graphml-read": ["peer-igraph", "peer-pugixml", "peer-expat", "peer-probe"],
           "kelvo-xml-tree": ["peer-pugixml", "peer-expat", "peer-probe"],
           "kelvo-xml-parse": ["peer-pugixml", "peer-expat", "peer-probe"]}
# Programs left out on inputs of this many bytes or more, to keep the run
# within its time: Graphviz takes over half a minute on the 100 MB text, and
# one of its two ways of reading is enough there.
SIZE_LIMIT = {"peer-graphviz-agmemread": 50 * MB}
# What each program is expected to count, by the names of NAME.counts.
CHECKED = {"kelvo-dot-read": ["nodes", "edges", "properties"],
           "kelvo-graphml-read": ["nodes", "edges", "properties"],
           "kelvo-xml-tree": ["elements", "attributes"], "kelvo-xml-parse": ["elements", "attributes"],
           "peer-graphviz-agread": ["nodes", "edges"], "peer-graphviz-agmemread": ["nodes", "edges"],
           "peer-igraph": ["nodes", "edges"], "peer-pugixml": ["elements", "attributes"],
           "peer-expat": ["elements", "attributes"], "peer-probe": ["bytes"]}
INPUTS = [("dot-flat-1mb", "dot"), ("dot-flat-10mb", "dot"), ("dot-flat-100mb", "dot"),
          ("dot-rich-10mb", "dot"), ("dot-wide-10mb", "dot"),
          ("graphml-flat-1mb", "graphml"), ("graphml-flat-10mb", "graphml"),
          ("graphml-flat-100mb", "graphml"), ("graphml-rich-10mb", "graphml")]


def rounds_for(size):
    """Fewer rounds for larger files keeps the whole run near ten minutes."""
    if size < 5 * MB:
        return 15
    if size < 50 * MB:
        return 7
    return 5


class run_result:
    def __init__(self, ok, fields, seconds, wall, rss_mb, error):
        self.ok, self.fields, self.seconds = ok, fields, seconds
        self.wall, self.rss_mb, self.error = wall, rss_mb, error


TIME = "/usr/bin/time"


def run_once(program, path):
    """Runs one program on one file and takes its peak RSS from the system.

    /usr/bin/time reports the maximum resident set of the process it starts;
    wait4 on a child of this script would count this script's own image as
    well, which the child shares until it executes the program.
    """
    start = time.monotonic()
    rss_file = None
    command = [program, path]
    if os.access(TIME, os.X_OK):
        rss_fd, rss_file = tempfile.mkstemp(prefix="kelvo-bench-rss-")
        os.close(rss_fd)
        command = [TIME, "-f", "%M", "-o", rss_file] + command
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    timer = threading.Timer(RUN_TIMEOUT, proc.kill)
    timer.start()
    try:
        out = proc.stdout.read().decode("utf-8", "replace")
        err = proc.stderr.read().decode("utf-8", "replace")
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    finally:
        timer.cancel()
        proc.stdout.close()
        proc.stderr.close()
    wall = time.monotonic() - start
    rss_mb = usage.ru_maxrss / 1024  # kilobytes on Linux
    if rss_file:
        with open(rss_file) as f:
            lines = f.read().split()
        os.unlink(rss_file)
        # time writes "Command exited with non-zero status N" before the figure.
        if lines and lines[-1].isdigit():
            rss_mb = int(lines[-1]) / 1024
    if proc.returncode != 0:
        why = (err.strip().splitlines() or [f"exit status {proc.returncode}"])[-1]
        # /usr/bin/time passes a signal on as the exit status 128 + signal.
        signal = -proc.returncode if proc.returncode < 0 else proc.returncode - 128 if rss_file else 0
        if signal > 0:
            why = f"killed by signal {signal}" + (f" ({why})" if err.strip() else "")
        return run_result(False, {}, None, wall, rss_mb, why)
    lines = out.strip().splitlines()
    fields = dict(item.split("=", 1) for item in (lines[-1].split() if lines else []) if "=" in item)
    if "seconds" not in fields:
        return run_result(False, fields, None, wall, rss_mb, "printed no seconds=")
    return run_result(True, fields, float(fields["seconds"]), wall, rss_mb, None)


def is_built(args, tool):
    return os.access(os.path.join(args.bin, tool), os.X_OK)


def read_counts(path):
    with open(path) as f:
        return dict(line.strip().split("=", 1) for line in f if "=" in line)


def fmt(value, digits):
    return "" if value is None else f"{value:.{digits}f}"


class report:
    COLUMNS = ["input", "MB", "tool", "median s", "MB/s", "peak RSS MB", "kelvo/peer speed",
               "kelvo/peer RSS", "peer", "note"]
    WIDTHS = [18, 6, 23, 9, 8, 11, 16, 14, 20, 0]

    def __init__(self, out_dir):
        self.rows = []
        self.notes = []
        self.csv_path = os.path.join(out_dir, "results.csv")
        self.txt_path = os.path.join(out_dir, "results.txt")
        self.md_path = os.path.join(out_dir, "results.md")
        self.header = self.line(self.COLUMNS)
        print(self.header)
        print("-" * len(self.header))

    def line(self, cells):
        return " ".join(str(c).ljust(w) if w else str(c) for c, w in zip(cells, self.WIDTHS)).rstrip()

    def row(self, cells):
        self.rows.append(cells)
        print(self.line(cells), flush=True)

    def note(self, text):
        self.notes.append(text)
        print(text, flush=True)

    def write(self, footer):
        with open(self.csv_path, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(self.COLUMNS)
            w.writerows(self.rows)
        with open(self.md_path, "w") as f:
            f.write("| " + " | ".join(self.COLUMNS) + " |\n")
            f.write("|" + "---|" * len(self.COLUMNS) + "\n")
            f.writelines("| " + " | ".join(str(c) for c in r) + " |\n" for r in self.rows)
            f.writelines(f"\n{n}\n" for n in self.notes)
        with open(self.txt_path, "w") as f:
            f.write(self.header + "\n" + "-" * len(self.header) + "\n")
            f.writelines(self.line(r) + "\n" for r in self.rows)
            f.writelines(n + "\n" for n in self.notes)
            f.write(footer + "\n")


class checked_input:
    """An input after its check pass: the programs still in the running, what
    their first run reported, and the wall time of one round of them all."""

    def __init__(self, name, path, size, present, first, warned):
        self.name, self.path, self.size = name, path, size
        self.present, self.first, self.warned = present, first, warned
        self.round_cost = sum(first[t].wall for t in present)
        self.rounds = rounds_for(size)


def check_input(name, ext, args, table):
    """Runs every program once on the input and checks its counts against the
    generator's; returns None when the input was not generated."""
    path = os.path.join(args.data, f"{name}.{ext}")
    counts_path = os.path.join(args.data, f"{name}.counts")
    if not os.path.exists(path) or not os.path.exists(counts_path):
        table.note(f"skipped {name}: not generated")
        return None
    expected = read_counts(counts_path)
    size = os.path.getsize(path)
    mb = size / MB
    tools = DOT_TOOLS if ext == "dot" else XML_TOOLS
    present = [t for t in tools if is_built(args, t)]
    for tool in [t for t in present if size >= SIZE_LIMIT.get(t, size + 1)]:
        table.note(f"{tool} left out on {name}: inputs of {SIZE_LIMIT[tool] // MB} MB or more")
        present.remove(tool)

    # Check pass: every program once, its counts against the generator's.
    warned = {}
    first = {}
    for tool in list(present):
        result = run_once(os.path.join(args.bin, tool), path)
        if not result.ok:
            table.note(f"skipped {tool} on {name}: {result.error}")
            present.remove(tool)
            continue
        first[tool] = result
        wrong = [f"{k} {result.fields.get(k, 'missing')} != {expected[k]}"
                 for k in CHECKED[tool] if k in expected and result.fields.get(k) != expected[k]]
        if wrong:
            warned[tool] = "; ".join(wrong)
            table.row([name, f"{mb:.1f}", tool, "", "", "", "", "", "",
                       "WARNING counts disagree: " + warned[tool]])
    return checked_input(name, path, size, present, first, warned)


def time_input(checked, rounds, args, table):
    """Times the programs on one input, back to back in each round, and prints
    a row for each."""
    name, path, size = checked.name, checked.path, checked.size
    present, first, warned = checked.present, checked.first, checked.warned
    mb = size / MB
    samples = {t: [] for t in present}
    walls = {t: [] for t in present}
    peaks = {t: [] for t in present}
    for _ in range(rounds):
        for tool in list(present):
            result = run_once(os.path.join(args.bin, tool), path)
            if not result.ok:
                table.note(f"dropped {tool} on {name}: {result.error}")
                present.remove(tool)
                continue
            samples[tool].append(result.seconds)
            walls[tool].append(result.wall)
            peaks[tool].append(result.rss_mb)

    medians = {t: statistics.median(samples[t]) for t in present}
    process = {t: statistics.median(walls[t]) for t in present}
    rss = {t: max(peaks[t]) for t in present}

    def ratios(tool, peer):
        speed = medians[peer] / medians[tool] if medians[tool] > 0 else None
        memory = rss[tool] / rss[peer] if rss[peer] > 0 else None
        return speed, memory

    for tool in present:
        seconds = medians[tool]
        peers = [p for p in PEER_OF.get(tool, []) if p in medians]
        speed, memory = ratios(tool, peers[0]) if peers else (None, None)
        notes = [f"{len(samples[tool])} rounds"]
        if tool in warned:
            notes.append("counts disagree")
        if tool == "kelvo-xml-tree" and int(first[tool].fields.get("tree_bytes", 0)) > 0:
            notes.append(f"tree {int(first[tool].fields['tree_bytes']) / size:.2f} B per input byte")
        if tool == "kelvo-xml-tree" and "peer-pugixml" in process and process[tool] > 0:
            notes.append(f"whole-process speed vs pugixml {process['peer-pugixml'] / process[tool]:.2f}")
        for other in peers[1:]:
            s, m = ratios(tool, other)
            if other != "peer-probe":
                notes.append(f"vs {other.replace('peer-', '')} speed {fmt(s, 2)} RSS {fmt(m, 2)}")
        table.row([name, f"{mb:.1f}", tool, fmt(seconds, 4),
                   fmt(mb / seconds if seconds > 0 else None, 1), fmt(rss[tool], 1),
                   fmt(speed, 2), fmt(memory, 2),
                   peers[0].replace("peer-", "") if peers else "", ", ".join(notes)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of the whole-read programs")
    parser.add_argument("--data", required=True, help="folder of the generated inputs")
    parser.add_argument("--out", required=True, help="folder for the results files")
    parser.add_argument("--budget", type=float, default=480,
                        help="seconds for the check passes and all timing rounds")
    parser.add_argument("--only", nargs="*", help="input names to measure (default: all)")
    args = parser.parse_args()

    started = time.monotonic()
    deadline = started + args.budget
    table = report(args.out)
    todo = [(n, e) for n, e in INPUTS if not args.only or n in args.only]
    missing = [t for t in CHECKED if not is_built(args, t)]
    if missing:
        table.note(f"not built, so not measured: {', '.join(missing)} (bench/run printed why)")
    # Every input's check pass first: it tells what one round of each costs,
    # so that the budget can be shared out before any timing starts.
    checked = [c for c in (check_input(n, e, args, table) for n, e in todo) if c is not None]
    for i, c in enumerate(checked):
        # Where the rounds the inputs left want would overrun the budget,
        # each gets the same fraction of its rounds (at least one). Taken
        # afresh for every input, so that a slow spell of the machine or a
        # dropped program moves the time to the inputs that follow.
        wanted = sum(x.rounds * x.round_cost for x in checked[i:])
        fraction = min(1.0, max(0.0, deadline - time.monotonic()) / wanted) if wanted > 0 else 1.0
        time_input(c, max(1, int(c.rounds * fraction)), args, table)
    footer = f"measured in {time.monotonic() - started:.0f} s"
    print(footer)
    table.write(footer)
    print(f"wrote {table.csv_path}, {table.txt_path} and {table.md_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
