#!/usr/bin/env python3
"""Times `vst-cli zip create -l 6` with one thread and with two against Info-ZIP
`zip -r -6`, `pigz -6 -p2` on a tar of the tree and 7-Zip's ZIP writer on two threads
(when installed), in rounds, on each tree asked for (a mixed tree, source text, media that
does not compress, 100,000 tiny files); prints the best and the median time of each with
its ratio to zip's, CPU use (user+system over wall time), archive sizes and peak resident
memory; then packs a 5 GiB sparse file and prints vst-cli's peak memory."""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from bench_timing import (Contender, add_zip_arguments, best_of_rounds,  # noqa: E402
                          contenders_of, run, sparse_folder)
from bench_trees import build_tree  # noqa: E402

def report(contender, size, reference):
    timing = contender.best
    print(f"{contender.label:<22}{timing.elapsed:7.2f} s  cpu {timing.cpu / timing.elapsed:4.2f}  "
          f"{size:>12,} bytes  ratio {timing.elapsed / reference.best.elapsed:5.3f}  "
          f"median {contender.median():6.2f} s  ratio "
          f"{contender.median() / reference.median():5.3f}  peak {timing.peak / 1024:6.1f} MB")


def compare_on(work, name, clis, runs):
    """One table: every writer on the named tree, ratios to zip -r -6."""
    tree = build_tree(work, name)
    folder = os.path.basename(tree)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    print(f"{name} tree: {size / 1e6:.1f} MB in "
          f"{sum(len(fs) for _, _, fs in os.walk(tree))} files")
    theirs = os.path.join(work, f"infozip-{name}.zip")
    zip_run = Contender("zip -r -6:", ["zip", "-r", "-q", "-6", theirs, folder], theirs, cwd=work)
    contenders = [zip_run]
    tarball = os.path.join(work, f"{name}.tar")
    if shutil.which("pigz"):
        subprocess.run(["tar", "-cf", tarball, "-C", work, folder], check=True)
        contenders.append(Contender("pigz -6 -p2 (tar):", ["pigz", "-6", "-p2", "-c", tarball],
                                    tarball + ".gz", to_file=True))
    if shutil.which("7z"):
        seven = os.path.join(work, f"7z-{name}.zip")
        contenders.append(Contender("7z a -tzip -mmt=2:",
                                    ["7z", "a", "-bd", "-tzip", "-mx=5", "-mmt=2", seven, folder],
                                    seven, cwd=work))
    for label, cli in clis:
        for threads in (1, 2):
            ours = os.path.join(work, f"{label}{threads}-{name}.zip")
            contenders.append(Contender(f"{label} --threads {threads}:",
                                        [cli, "zip", "create", ours, "-l", "6",
                                         "--threads", str(threads), tree], ours))
    best_of_rounds(runs, contenders)
    zip_size = os.path.getsize(theirs)
    for contender in contenders:
        size = os.path.getsize(contender.out)
        report(contender, size, zip_run)
        if contender.label.startswith(tuple(label for label, _ in clis)):
            print(f"{'':22}size ratio vst/zip {size / zip_size:.4f}")
    for contender in contenders:
        os.remove(contender.out)
    if os.path.exists(tarball):
        os.remove(tarball)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    add_zip_arguments(parser)
    args = parser.parse_args()

    clis = contenders_of(args)
    for name in args.trees.split(","):
        compare_on(args.work, name, clis, args.runs)
    print("targets: ratio <= 0.85 with one thread, <= 0.30 with two; size <= 1.0x zip; "
          "peak < 64 MB")
    if args.no_memory:
        return

    sparse = sparse_folder(args.work)
    big = os.path.join(args.work, "sparse.zip")
    for threads in (1, 2):
        timing = run([args.vst_cli, "zip", "create", big, "-l", "1", "--threads", str(threads),
                      sparse])
        print(f"5 GiB sparse file, {threads} thread(s): {timing.elapsed:7.2f} s  cpu "
              f"{timing.cpu / timing.elapsed:4.2f}  peak resident {timing.peak / 1024:.1f} MB "
              f"(target < 64 MB)")
    os.remove(big)


if __name__ == "__main__":
    main()
