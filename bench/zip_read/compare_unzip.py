#!/usr/bin/env python3
"""Times `vst-cli zip test` and `vst-cli zip extract` with one thread and with one per core
against `unzip -t` / `unzip` and `7z t` / `7z x` on the archive of each tree asked for
(made by Info-ZIP `zip -r -6`, so every tool reads the same bytes); prints times, CPU use
(user+system over wall time), ratios and peak resident memory; then tests an archive of a
5 GiB sparse file and prints vst-cli's peak memory."""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from bench_timing import (Contender, add_zip_arguments, best_of_rounds,  # noqa: E402
                          contenders_of, run, sparse_folder)
from bench_trees import build_tree  # noqa: E402


def report(label, timing, reference, target=None):
    note = f"   (target <= {target})" if target else ""
    print(f"{label:<32}{timing.elapsed:7.2f} s  cpu {timing.cpu / timing.elapsed:4.2f}  "
          f"ratio {timing.elapsed / reference.elapsed:5.3f}  "
          f"peak {timing.peak / 1024:6.1f} MB{note}")


def compare_on(work, name, clis, runs):
    """Two tables on the archive zip -r -6 makes of the named tree: tests, then extractions,
    ratios to unzip."""
    tree = build_tree(work, name)
    archive = os.path.join(work, f"read-{name}.zip")
    if not os.path.exists(archive):
        subprocess.run(["zip", "-r", "-q", "-6", archive, os.path.basename(tree)], cwd=work,
                       check=True)
    print(f"{name} archive: {os.path.getsize(archive) / 1e6:.1f} MB of "
          f"{sum(len(fs) for _, _, fs in os.walk(tree))} files; ratios to unzip")

    out = os.path.join(work, "extracted")
    os.makedirs(out, exist_ok=True)
    # Tests write nothing; their "out" is a folder kept empty.
    quiet = os.path.join(work, "untouched")
    os.makedirs(quiet, exist_ok=True)
    unzip_test = Contender("unzip -t", ["unzip", "-tq", archive], quiet)
    tests = [unzip_test, Contender("7z t", ["7z", "t", "-bd", archive], quiet)]
    for label, cli in clis:
        for threads in ("1", "0"):
            tests.append(Contender(f"{label} zip test --threads {threads}",
                                   [cli, "zip", "test", "--threads", threads, archive], quiet))
    unzip_extract = Contender("unzip", ["unzip", "-q", "-o", archive, "-d", out], out)
    extracts = [unzip_extract, Contender("7z x", ["7z", "x", "-bd", "-y", f"-o{out}", archive], out)]
    for label, cli in clis:
        for threads in ("1", "0"):
            extracts.append(Contender(f"{label} zip extract --threads {threads}",
                                      [cli, "zip", "extract", "--threads", threads, archive,
                                       "-d", out], out))
    best_of_rounds(runs, tests + extracts)
    targets = ("1.0", "1.0") if name == "tiny" else ("0.25", "0.35")
    for group, reference, target in ((tests, unzip_test, targets[0]),
                                     (extracts, unzip_extract, targets[1])):
        for contender in group:
            wanted = (target if contender.label.startswith("vst-cli") and
                      contender.label.endswith("--threads 0") else None)
            report(contender.label, contender.best, reference.best, wanted)
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(quiet, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    add_zip_arguments(parser)
    args = parser.parse_args()

    clis = contenders_of(args)
    for name in args.trees.split(","):
        compare_on(args.work, name, clis, args.runs)
    print(f"(--threads 0: one per core, here {os.cpu_count()})")
    if args.no_memory:
        return

    # A 5 GiB entry streams through the threads: memory stays bounded.
    sparse = sparse_folder(args.work)
    big = os.path.join(args.work, "sparse.zip")
    if not os.path.exists(big):
        run([args.vst_cli, "zip", "create", big, "-l", "1", sparse])
    for threads in ("1", "0"):
        timing = run([args.vst_cli, "zip", "test", "--threads", threads, big])
        print(f"test of a 5 GiB entry, --threads {threads}: {timing.elapsed:7.2f} s  cpu "
              f"{timing.cpu / timing.elapsed:4.2f}  peak resident {timing.peak / 1024:.1f} MB "
              f"(target < 64 MB)")


if __name__ == "__main__":
    main()
