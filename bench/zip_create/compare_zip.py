#!/usr/bin/env python3
"""Times `vst-cli zip create -l 6` with one thread and with two against Info-ZIP
`zip -r -6`, `pigz -6 -p2` on a tar of the tree and 7-Zip's ZIP writer on two threads
(when installed), in rounds, on each tree asked for (a mixed tree, source text, media that
does not compress, 100,000 tiny files); prints times, CPU use (user+system over wall time),
ratios, archive sizes and peak resident memory; then packs a 5 GiB sparse file and prints
vst-cli's peak memory."""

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


def text_source(rng):
    """Source-like text of a given size; sliced from one block for speed, at offsets that
    vary so that files differ."""
    chunk = source_text(rng, 4 << 20)
    def text(size):
        start = rng.randrange(0, len(chunk) - size) if size < len(chunk) else 0
        return (chunk * (size // len(chunk) + 1))[start:start + size]
    return text


def build_mixed(root, rng):
    """Source-like text, many small files, already-compressed data and a few large files."""
    text = text_source(rng)
    for i in range(4000):  # ~80 MB of source files
        write(f"{root}/src/mod{i % 40}/file{i}.cpp", text(rng.randint(2000, 38000)))
    for i in range(20000):  # ~20 MB of small files
        write(f"{root}/small/d{i % 200}/f{i}.txt", text(rng.randint(100, 1900)))
    for i in range(40):  # ~40 MB that does not compress
        write(f"{root}/media/img{i}.jpg", os.urandom(1 << 20))
    for i in range(3):  # ~75 MB in large files
        write(f"{root}/large/log{i}.txt", text(25 << 20))


def build_source(root, rng):
    """A source tree: ~100 MB of text in 8,000 files of 1 to 40 KB in 200 folders."""
    text = text_source(rng)
    for i in range(8000):
        write(f"{root}/lib{i % 20}/mod{i % 200}/unit{i}.cpp", text(rng.randint(1000, 40000)))


def build_media(root, rng):
    """Photos and films: ~200 MB that does not compress, in files of 2 to 48 MB."""
    for i in range(24):
        write(f"{root}/photos/img{i}.jpg", rng.randbytes(2 << 20))
    for i in range(3):
        write(f"{root}/films/clip{i}.mp4", rng.randbytes(48 << 20))


def build_tiny(root, rng):
    """100,000 tiny files of 20 to 300 bytes in 500 folders."""
    text = text_source(rng)
    for i in range(100000):
        write(f"{root}/d{i % 500}/f{i}.txt", text(rng.randint(20, 300)))


# The trees the benchmarks run on, by name; "mixed" is the default.
TREES = {"mixed": build_mixed, "source": build_source, "media": build_media, "tiny": build_tiny}


def build_tree(work, name):
    """Makes the named tree below work once (folder "tree" for mixed); returns its path."""
    root = os.path.join(work, "tree" if name == "mixed" else name)
    marker = os.path.join(root, ".complete")
    if not os.path.exists(marker):
        shutil.rmtree(root, ignore_errors=True)
        TREES[name](root, random.Random(2024))
        write(marker, b"")
    return root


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
        report(contender.label, contender.best, size, zip_run.best)
        if contender.label.startswith(tuple(label for label, _ in clis)):
            print(f"{'':22}size ratio vst/zip {size / zip_size:.4f}")
    for contender in contenders:
        os.remove(contender.out)
    if os.path.exists(tarball):
        os.remove(tarball)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--vst-cli", required=True)
    parser.add_argument("--work", default="/tmp/vst-bench-zip")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--trees", default="mixed",
                        help="comma-separated: " + ", ".join(TREES) + " (default mixed)")
    parser.add_argument("--before", help="an earlier vst-cli, timed in the same rounds")
    parser.add_argument("--no-memory", action="store_true", help="skip the 5 GiB memory case")
    args = parser.parse_args()

    clis = [("vst-cli", args.vst_cli)] + ([("before", args.before)] if args.before else [])
    for name in args.trees.split(","):
        compare_on(args.work, name, clis, args.runs)
    print("targets: ratio <= 0.85 with one thread, <= 0.30 with two; size <= 1.0x zip; "
          "peak < 64 MB")
    if args.no_memory:
        return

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
              f"(target < 64 MB)")
    os.remove(big)


if __name__ == "__main__":
    main()
