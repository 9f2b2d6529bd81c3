#!/usr/bin/env python3
"""Times `vst-cli tasks` (every task file loaded) with one small task beside a task of
0, 20,000 and 200,000 include lines, and the same with a Unix `wc -l` over the files as
the floor a reader of that much text cannot beat. Loading is linear when ten times the
lines take about ten times as long above the fixed start-up cost."""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from bench_timing import timed  # noqa: E402

SIZES = [0, 20000, 200000]
ROUNDS = 3


def write_home(home, lines):
    tasks = os.path.join(home, "Tasks")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(tasks)
    with open(os.path.join(tasks, "Small.ini"), "w") as f:
        f.write("[Parameters]\nArcName=Small\n[Include]\n0=~/home/ann/Documents\n")
    with open(os.path.join(tasks, "Big.ini"), "w") as f:
        f.write("[Parameters]\nArcName=Big\n[Include]\n")
        f.writelines(f"{i}=~/home/ann/folder{i}\n" for i in range(lines))


def best_seconds(command):
    return min(timed(command) for _ in range(ROUNDS))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vst-cli", required=True)
    parser.add_argument("--work", default="bench-task-load")
    args = parser.parse_args()
    print(f"{'include lines':>14} {'vst-cli tasks':>14} {'wc -l':>10} {'above 0 lines':>14}")
    base = None
    for lines in SIZES:
        home = os.path.join(args.work, str(lines))
        write_home(home, lines)
        vst = best_seconds([args.vst_cli, "tasks", "--home", home])
        wc = best_seconds(["wc", "-l", os.path.join(home, "Tasks", "Big.ini")])
        base = vst if base is None else base
        print(f"{lines:>14,} {vst:>13.3f}s {wc:>9.3f}s {vst - base:>13.3f}s")


if __name__ == "__main__":
    main()
