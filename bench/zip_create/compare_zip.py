#!/usr/bin/env python3
"""Times `vst-cli zip create -l 6` against Info-ZIP `zip -r -6` on the same tree and
prints both times, their ratio and the archive sizes; then packs a 5 GiB sparse file and
prints the peak resident memory of vst-cli."""

import argparse
import os
import random
import shutil
import subprocess
import time

TREE_MB = 215


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def source_text(rng, size):
    words = ["int", "return", "const", "auto", "std::string", "if", "else", "for", "while",
             "archive", "entry", "folder", "backup", "task", "schedule", "=", "==", "{", "}",
             "(", ")", ";", "//", "0", "1", "42", "name", "size", "offset", "buffer"]
    lines = []
    total = 0
    while total < size:
        line = "    " * rng.randint(0, 3) + " ".join(rng.choices(words, k=rng.randint(2, 12)))
        lines.append(line)
        total += len(line) + 1
    return ("\n".join(lines) + "\n").encode()[:size]


def build_tree(root):
    """Source-like text, many small files, already-compressed data and a few large files."""
    marker = os.path.join(root, ".complete")
    if os.path.exists(marker):
        return
    shutil.rmtree(root, ignore_errors=True)
    rng = random.Random(2024)
    chunk = source_text(rng, 4 << 20)  # sliced for speed; offsets vary so files differ
    def text(size):
        start = rng.randrange(0, len(chunk) - size) if size < len(chunk) else 0
        return (chunk * (size // len(chunk) + 1))[start:start + size]
    for i in range(4000):  # ~80 MB of source files
        write(f"{root}/src/mod{i % 40}/file{i}.cpp", text(rng.randint(2000, 38000)))
    for i in range(20000):  # ~20 MB of small files
        write(f"{root}/small/d{i % 200}/f{i}.txt", text(rng.randint(100, 1900)))
    for i in range(40):  # ~40 MB that does not compress
        write(f"{root}/media/img{i}.jpg", os.urandom(1 << 20))
    for i in range(3):  # ~75 MB in large files
        write(f"{root}/large/log{i}.txt", text(25 << 20))
    write(marker, b"")


def peak_resident_kib(pid):
    # VmHWM belongs to the program's own memory after exec; the rusage of a child would
    # also count the forked Python before it.
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(argv, cwd=None):
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL)
    peak = 0
    while child.poll() is None:
        peak = max(peak, peak_resident_kib(child.pid))
        time.sleep(0.05)
    elapsed = time.perf_counter() - start
    if child.returncode != 0:
        raise SystemExit(f"{argv[0]} failed with status {child.returncode}")
    return elapsed, peak


def best_of(runs, argv, out, cwd=None):
    best = None
    for _ in range(runs):
        if os.path.exists(out):
            os.remove(out)
        elapsed, _ = run(argv, cwd)
        best = elapsed if best is None else min(best, elapsed)
    return best, os.path.getsize(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vst-cli", required=True)
    parser.add_argument("--work", default="/tmp/vst-bench-zip")
    parser.add_argument("--runs", type=int, default=2)
    args = parser.parse_args()

    tree = os.path.join(args.work, "tree")
    build_tree(tree)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    print(f"tree: {size / 1e6:.1f} MB in {sum(len(fs) for _, _, fs in os.walk(tree))} files")

    ours = os.path.join(args.work, "vst.zip")
    theirs = os.path.join(args.work, "infozip.zip")
    zip_time, zip_size = best_of(args.runs, ["zip", "-r", "-q", "-6", theirs, "tree"], theirs, cwd=args.work)
    vst_time, vst_size = best_of(args.runs, [args.vst_cli, "zip", "create", ours, "-l", "6", tree], ours)
    print(f"zip -r -6:            {zip_time:7.2f} s  {zip_size:>12,} bytes")
    print(f"vst-cli zip create:   {vst_time:7.2f} s  {vst_size:>12,} bytes")
    print(f"time ratio vst/zip:   {vst_time / zip_time:7.3f}   (target <= 1.1)")
    print(f"size ratio vst/zip:   {vst_size / zip_size:7.4f}   (target within 1%)")

    sparse = os.path.join(args.work, "sparse")
    os.makedirs(sparse, exist_ok=True)
    with open(os.path.join(sparse, "five.bin"), "wb") as f:
        f.truncate(5 << 30)
    big = os.path.join(args.work, "sparse.zip")
    elapsed, rss = run([args.vst_cli, "zip", "create", big, "-l", "1", sparse])
    print(f"5 GiB sparse file:    {elapsed:7.2f} s  peak resident {rss / 1024:.1f} MB (target < 64 MB)")
    os.remove(big)


if __name__ == "__main__":
    main()
