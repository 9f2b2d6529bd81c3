#!/usr/bin/env python3
"""Times `vst-cli zip create -l 6` with one thread and with two against Info-ZIP
`zip -r -6` (and `pigz -6 -p2` on a tar of the tree when pigz is installed) on the same
tree; prints times, CPU use (user+system over wall time), ratios, archive sizes and peak
resident memory; then packs a 5 GiB sparse file and prints vst-cli's peak memory."""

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


class Timing:
    def __init__(self, elapsed, cpu, peak):
        self.elapsed, self.cpu, self.peak = elapsed, cpu, peak


def run(argv, cwd=None, stdout=subprocess.DEVNULL):
    """Wall time, user+system CPU seconds and peak resident KiB of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdout=stdout)
    peak = 0
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid != 0:
            break
        peak = max(peak, peak_resident_kib(child.pid))
        time.sleep(0.05)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv[0]} failed with status {status}")
    return Timing(elapsed, usage.ru_utime + usage.ru_stime, peak)


class Contender:
    """One command of a comparison; out is the file or folder it makes, cleared before a run."""

    def __init__(self, label, argv, out, cwd=None, to_file=False):
        self.label, self.argv, self.out, self.cwd, self.to_file = label, argv, out, cwd, to_file
        self.best = None

    def run_once(self):
        if os.path.isdir(self.out):
            shutil.rmtree(self.out)
            os.makedirs(self.out)
        elif os.path.exists(self.out):
            os.remove(self.out)
        if self.to_file:
            with open(self.out, "wb") as sink:
                timing = run(self.argv, self.cwd, sink)
        else:
            timing = run(self.argv, self.cwd)
        if self.best is None or timing.elapsed < self.best.elapsed:
            self.best = timing


def best_of_rounds(runs, contenders):
    """Runs every contender once per round, round after round, and keeps each one's best:
    a machine that gets faster or slower meanwhile weighs on all of them alike."""
    for _ in range(runs):
        for contender in contenders:
            contender.run_once()


def report(label, timing, size, reference):
    print(f"{label:<22}{timing.elapsed:7.2f} s  cpu {timing.cpu / timing.elapsed:4.2f}  "
          f"{size:>12,} bytes  ratio {timing.elapsed / reference.elapsed:5.3f}  "
          f"peak {timing.peak / 1024:6.1f} MB")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vst-cli", required=True)
    parser.add_argument("--work", default="/tmp/vst-bench-zip")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    tree = os.path.join(args.work, "tree")
    build_tree(tree)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    print(f"tree: {size / 1e6:.1f} MB in {sum(len(fs) for _, _, fs in os.walk(tree))} files")

    theirs = os.path.join(args.work, "infozip.zip")
    zip_run = Contender("zip -r -6:", ["zip", "-r", "-q", "-6", theirs, "tree"], theirs,
                        cwd=args.work)
    contenders = [zip_run]
    tarball = os.path.join(args.work, "tree.tar")
    if shutil.which("pigz"):
        subprocess.run(["tar", "-cf", tarball, "-C", args.work, "tree"], check=True)
        contenders.append(Contender("pigz -6 -p2 (tar):", ["pigz", "-6", "-p2", "-c", tarball],
                                    tarball + ".gz", to_file=True))
    for threads in (1, 2):
        ours = os.path.join(args.work, f"vst{threads}.zip")
        contenders.append(Contender(f"vst-cli --threads {threads}:",
                                    [args.vst_cli, "zip", "create", ours, "-l", "6",
                                     "--threads", str(threads), tree], ours))
    best_of_rounds(args.runs, contenders)
    zip_size = os.path.getsize(theirs)
    for contender in contenders:
        size = os.path.getsize(contender.out)
        report(contender.label, contender.best, size, zip_run.best)
        if contender.label.startswith("vst-cli"):
            print(f"{'':22}size ratio vst/zip {size / zip_size:.4f}")
    if os.path.exists(tarball):
        os.remove(tarball)
    print("targets: ratio <= 0.85 with one thread, <= 0.45 with two; size <= 1.0x zip; "
          "peak < 128 MB")

    sparse = os.path.join(args.work, "sparse")
    os.makedirs(sparse, exist_ok=True)
    with open(os.path.join(sparse, "five.bin"), "wb") as f:
        f.truncate(5 << 30)
    big = os.path.join(args.work, "sparse.zip")
    for threads in (1, 2):
        timing = run([args.vst_cli, "zip", "create", big, "-l", "1", "--threads", str(threads),
                      sparse])
        print(f"5 GiB sparse file, {threads} thread(s): {timing.elapsed:7.2f} s  cpu "
              f"{timing.cpu / timing.elapsed:4.2f}  peak resident {timing.peak / 1024:.1f} MB "
              f"(target < 128 MB)")
    os.remove(big)


if __name__ == "__main__":
    main()
