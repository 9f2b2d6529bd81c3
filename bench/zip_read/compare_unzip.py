#!/usr/bin/env python3
"""Times `vst-cli zip test` and `vst-cli zip extract` against `unzip -t` / `unzip` and
`7z t` / `7z x` on one archive of the benchmark tree (made by Info-ZIP `zip -r -6`, so
every tool reads the same bytes) and prints the times and the ratios."""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zip_create"))
from compare_zip import build_tree  # noqa: E402  (the same tree as the create benchmark)


def timed(argv, cwd=None):
    start = time.perf_counter()
    result = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(argv)} failed with status {result.returncode}: {result.stderr[-500:]}")
    return elapsed


def best_of(runs, argv, out=None):
    best = None
    for _ in range(runs):
        if out:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
        elapsed = timed(argv)
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vst-cli", required=True)
    parser.add_argument("--work", default="/tmp/vst-bench-zip")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    tree = os.path.join(args.work, "tree")
    build_tree(tree)
    archive = os.path.join(args.work, "read.zip")
    if not os.path.exists(archive):
        timed(["zip", "-r", "-q", "-6", archive, "tree"], cwd=args.work)
    print(f"archive: {os.path.getsize(archive) / 1e6:.1f} MB of "
          f"{sum(len(fs) for _, _, fs in os.walk(tree))} files")

    out = os.path.join(args.work, "extracted")
    rows = {
        "test": {
            "vst-cli zip test": best_of(args.runs, [args.vst_cli, "zip", "test", archive]),
            "unzip -t": best_of(args.runs, ["unzip", "-tq", archive]),
            "7z t": best_of(args.runs, ["7z", "t", "-bd", archive]),
        },
        "extract": {
            "vst-cli zip extract": best_of(args.runs, [args.vst_cli, "zip", "extract", archive, "-d", out], out),
            "unzip": best_of(args.runs, ["unzip", "-q", "-o", archive, "-d", out], out),
            "7z x": best_of(args.runs, ["7z", "x", "-bd", "-y", f"-o{out}", archive], out),
        },
    }
    shutil.rmtree(out, ignore_errors=True)
    for operation, times in rows.items():
        ours = next(iter(times.values()))
        for tool, seconds in times.items():
            print(f"{tool:22} {seconds:7.2f} s")
        for tool, seconds in list(times.items())[1:]:
            target = "   (target <= 1.0)" if tool.startswith("unzip") else ""
            print(f"  ratio vst/{tool:12} {ours / seconds:6.3f}{target}")


if __name__ == "__main__":
    main()
