#!/usr/bin/env python3
"""Times Scrivola's Tracery engine against the Tracery JavaScript library on the
same grammar: workloads/tracery.json, 1000 symbols, expanded into 1000 texts.

    bench/tracery-peer.py PEER_FOLDER [--build BUILD] [--runs N] [--write-workload]

PEER_FOLDER holds the npm package tracery-grammar (`npm install tracery-grammar`
in a folder outside the repository); it is run only as a black box, through
tracery-peer-driver.js, with its state cleared before every text.

Three figures, each the median of the runs, and their ratio:
- whole process: `scrivola-cli grammar --count 1000` against `node` with the
  driver, output thrown away, in wall seconds from start to end and in CPU
  seconds (user + system; the CPU figure holds up on a busy machine);
- expansion only: the 1000 texts without start-up and reading, as bench_tracery
  and the driver measure them inside their processes.

--write-workload writes workloads/tracery.json anew from the generator below.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORKLOAD = os.path.join(HERE, "workloads", "tracery.json")
DRIVER = os.path.join(HERE, "tracery-peer-driver.js")
COUNT = 1000
TARGET_RATIO = 5.0

WORDS = ["amber", "river", "lantern", "quiet", "orchard", "city", "bus", "key", "fox", "echo",
         "meadow", "harbour", "willow", "copper", "thistle", "engine", "apple", "story"]


def make_workload():
    """1000 symbols: origin, name, four word lists and 994 symbols in a binary tree
    (s0 names s1 and s2, s1 names s3 and s4, ...), each with three rules of words,
    modifiers and the pushed hero: every text expands every tree symbol once."""
    tree_symbols = 994
    grammar = {"origin": ["[hero:#name#]#s0#"], "name": ["Ada", "Bo", "Cyrus", "Dana"]}
    for w in range(4):
        grammar["w%d" % w] = [WORDS[w * 3], WORDS[w * 3 + 1]]
    for i in range(tree_symbols):
        children = [c for c in (2 * i + 1, 2 * i + 2) if c < tree_symbols]
        rules = []
        for k in range(3):
            rule = [WORDS[(i * 7 + k * 3) % len(WORDS)], "#hero#", "#w%d.s#" % ((i + k) % 4)][k]
            if children:
                rule += " #s%d#" % children[0]
            rule += " " + WORDS[(i * 5 + k) % len(WORDS)]
            if len(children) > 1:
                rule += " " + ["#s%d.capitalize#", "#s%d#", "#s%d.a#"][k] % children[1]
            rules.append(rule)
        grammar["s%d" % i] = rules
    return grammar


def median_times(command, runs):
    """Median wall and CPU seconds (user + system of the child) of whole runs."""
    walls, cpus = [], []
    for _ in range(runs):
        start = time.perf_counter()
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        walls.append(time.perf_counter() - start)
        cpus.append(usage.ru_utime + usage.ru_stime)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("failed: " + " ".join(command))
    return statistics.median(walls), statistics.median(cpus)


def peer_expansion_seconds(peer, runs):
    times = []
    for _ in range(runs):
        done = subprocess.run(["node", DRIVER, peer, WORKLOAD, str(COUNT)], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
        times.append(float(done.stderr.strip().split()[-1]))
    return statistics.median(times)


def scrivola_expansion_seconds(build):
    done = subprocess.run([os.path.join(build, "bench_tracery"), "--benchmark_filter=thousandTexts",
                           "--benchmark_format=json", "--benchmark_repetitions=5"],
                          stdout=subprocess.PIPE, text=True, check=True)
    runs = [b for b in json.loads(done.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    per_second = {"ns": 1e9, "us": 1e6, "ms": 1e3, "s": 1.0}
    return statistics.median(b["real_time"] / per_second[b["time_unit"]] for b in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("peer", help="folder with node_modules/tracery-grammar")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--write-workload", action="store_true")
    arguments = parser.parse_args()

    if arguments.write_workload:
        with open(WORKLOAD, "w", encoding="utf-8") as out:
            json.dump(make_workload(), out, indent=1)
            out.write("\n")

    cli = os.path.join(arguments.build, "scrivola-cli")
    wall_scrivola, cpu_scrivola = median_times([cli, "grammar", "--count", str(COUNT), WORKLOAD], arguments.runs)
    wall_peer, cpu_peer = median_times(["node", DRIVER, arguments.peer, WORKLOAD, str(COUNT)], arguments.runs)
    expansion_scrivola = scrivola_expansion_seconds(arguments.build)
    expansion_peer = peer_expansion_seconds(arguments.peer, arguments.runs)

    print("%-16s %12s %12s %8s" % ("1000 texts", "Scrivola s", "tracery.js s", "ratio"))
    failed = False
    for name, ours, theirs in (("process, wall", wall_scrivola, wall_peer),
                               ("process, CPU", cpu_scrivola, cpu_peer),
                               ("expansion only", expansion_scrivola, expansion_peer)):
        ratio = theirs / ours
        failed |= ratio < TARGET_RATIO
        print("%-16s %12.4f %12.4f %7.1fx" % (name, ours, theirs, ratio))
    print("target: Scrivola at least %.0fx faster" % TARGET_RATIO)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
