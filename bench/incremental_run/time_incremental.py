#!/usr/bin/env python3
"""Times an incremental run of `vst-cli run` against the full run of the same task on the
mixed tree the ZIP benchmarks use (bench/common), after changing 1% of its files;
prints both wall times and their ratio (also without the run's fixed opening pause of
3.5 s), the incremental archive's size against the changed bytes deflated at the task's
level, and the machine's load."""

import argparse
import glob
import os
import random
import shutil
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from bench_timing import timed  # noqa: E402
from bench_trees import build_tree  # noqa: E402

OPENING_PAUSE = 3.5  # seconds every run waits before it starts (WaitProcessing)
LEVEL = 6


def newest_archive(folder):
    return max(glob.glob(os.path.join(folder, "*.zip")), key=os.path.getmtime)


def change_one_percent(tree, rng):
    """Rewrites 1% of the files with new bytes of the same size; returns their paths."""
    files = sorted(p for p in glob.glob(os.path.join(tree, "**", "*"), recursive=True)
                   if os.path.isfile(p) and not p.endswith(".complete"))
    chosen = rng.sample(files, max(1, len(files) // 100))
    for path in chosen:
        with open(path, "rb") as f:
            data = bytearray(f.read())
        for i in range(0, len(data), 997):
            data[i] = (data[i] + 1) % 256
        with open(path, "wb") as f:
            f.write(data)
    return files, chosen


def deflated_size(paths):
    total = 0
    for path in paths:
        with open(path, "rb") as f:
            packer = zlib.compressobj(LEVEL, zlib.DEFLATED, -15)
            total += len(packer.compress(f.read()) + packer.flush())
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vst-cli", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    home = os.path.join(args.work, "home")
    out = os.path.join(args.work, "out")
    os.makedirs(args.work, exist_ok=True)
    tree = build_tree(args.work, "mixed")
    shutil.rmtree(home, ignore_errors=True)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run([args.vst_cli, "task", "add", "Bench", "--include", tree, "--target", out,
                    "--level", str(LEVEL), "--mode", "incremental", "--date-format",
                    "YYYY-MM-DD-HH-MM-SS", "--max-size", "100000", "--home", home],
                   check=True, stdout=subprocess.DEVNULL)
    run = [args.vst_cli, "run", "Bench", "--home", home]
    full = timed(run)
    full_archive = newest_archive(out)
    files, changed = change_one_percent(tree, random.Random(29))
    time.sleep(1.1)  # the next archive name has the next second
    incremental = timed(run)
    archive = newest_archive(out)
    assert archive != full_archive
    changed_bytes = sum(os.path.getsize(p) for p in changed)
    changed_deflated = deflated_size(changed)
    size = os.path.getsize(archive)
    print(f"tree: {len(files)} files; changed {len(changed)} files, {changed_bytes} bytes")
    print(f"full run:        {full:8.2f} s  archive {os.path.getsize(full_archive)} bytes")
    print(f"incremental run: {incremental:8.2f} s  archive {size} bytes")
    print(f"time ratio: {incremental / full:.3f} "
          f"(without the {OPENING_PAUSE} s opening pause: "
          f"{(incremental - OPENING_PAUSE) / (full - OPENING_PAUSE):.3f}; goal <= 0.05)")
    print(f"size ratio: {size / changed_deflated:.3f} against {changed_deflated} bytes of the "
          f"changed files deflated at level {LEVEL} (goal <= 1.05)")
    print("load average: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
