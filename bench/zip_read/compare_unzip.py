#!/usr/bin/env python3
"""Times `vst-cli zip test` and `vst-cli zip extract` with one thread and with one per core
against `unzip -t` / `unzip` and `7z t` / `7z x` on one archive of the benchmark tree
(made by Info-ZIP `zip -r -6`, so every tool reads the same bytes); prints times, CPU use
(user+system over wall time), ratios and peak resident memory; then tests an archive of a
5 GiB sparse file and prints vst-cli's peak memory."""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zip_create"))
from compare_zip import build_tree, run  # noqa: E402  (the same tree and timing as create)


def best_of(runs, argv, out=None):
    best = None
    for _ in range(runs):
        if out:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
        timing = run(argv)
        best = timing if best is None or timing.elapsed < best.elapsed else best
    return best


def report(label, timing, reference, target=None):
    note = f"   (target <= {target})" if target else ""
    print(f"{label:<32}{timing.elapsed:7.2f} s  cpu {timing.cpu / timing.elapsed:4.2f}  "
          f"ratio {timing.elapsed / reference.elapsed:5.3f}  "
          f"peak {timing.peak / 1024:6.1f} MB{note}")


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
        subprocess.run(["zip", "-r", "-q", "-6", archive, "tree"], cwd=args.work, check=True)
    print(f"archive: {os.path.getsize(archive) / 1e6:.1f} MB of "
          f"{sum(len(fs) for _, _, fs in os.walk(tree))} files; ratios to unzip")

    out = os.path.join(args.work, "extracted")
    cores = str(os.cpu_count())
    unzip_test = best_of(args.runs, ["unzip", "-tq", archive])
    report("unzip -t", unzip_test, unzip_test)
    report("7z t", best_of(args.runs, ["7z", "t", "-bd", archive]), unzip_test)
    for threads, target in (("1", None), ("0", "0.6")):
        timing = best_of(args.runs, [args.vst_cli, "zip", "test", "--threads", threads, archive])
        report(f"vst-cli zip test --threads {threads}", timing, unzip_test, target)

    unzip_extract = best_of(args.runs, ["unzip", "-q", "-o", archive, "-d", out], out)
    report("unzip", unzip_extract, unzip_extract)
    report("7z x", best_of(args.runs, ["7z", "x", "-bd", "-y", f"-o{out}", archive], out),
           unzip_extract)
    for threads, target in (("1", None), ("0", "0.7")):
        timing = best_of(args.runs, [args.vst_cli, "zip", "extract", "--threads", threads,
                                     archive, "-d", out], out)
        report(f"vst-cli zip extract --threads {threads}", timing, unzip_extract, target)
    shutil.rmtree(out, ignore_errors=True)
    print(f"(--threads 0: one per core, here {cores})")

    # A 5 GiB entry streams through the threads: memory stays bounded.
    sparse = os.path.join(args.work, "sparse")
    os.makedirs(sparse, exist_ok=True)
    with open(os.path.join(sparse, "five.bin"), "wb") as f:
        f.truncate(5 << 30)
    big = os.path.join(args.work, "sparse.zip")
    if not os.path.exists(big):
        run([args.vst_cli, "zip", "create", big, "-l", "1", sparse])
    for threads in ("1", "0"):
        timing = run([args.vst_cli, "zip", "test", "--threads", threads, big])
        print(f"test of a 5 GiB entry, --threads {threads}: {timing.elapsed:7.2f} s  cpu "
              f"{timing.cpu / timing.elapsed:4.2f}  peak resident {timing.peak / 1024:.1f} MB "
              f"(target < 128 MB)")


if __name__ == "__main__":
    main()
