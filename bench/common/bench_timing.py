"""Timing of one program run (wall time, CPU, peak memory), contenders compared in rounds,
and the arguments and 5 GiB sparse case the ZIP benchmarks share."""

import os
import shutil
import statistics
import subprocess
import time

from bench_trees import TREES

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
        # Short: the end of a run is seen at the next look, and runs of a tenth of a
        # second are compared.
        time.sleep(0.002)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv[0]} failed with status {status}")
    return Timing(elapsed, usage.ru_utime + usage.ru_stime, peak)


class Contender:
    """One command of a comparison; out is the file or folder it makes, cleared before a run."""

    def __init__(self, label, argv, out, cwd=None, to_file=False):
        self.label, self.argv, self.out, self.cwd, self.to_file = label, argv, out, cwd, to_file
        self.best = None
        self.timings = []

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
        self.timings.append(timing)
        if self.best is None or timing.elapsed < self.best.elapsed:
            self.best = timing

    def median(self):
        """Wall seconds of the middle run: on a loaded machine steadier than the best."""
        return statistics.median(timing.elapsed for timing in self.timings)


def best_of_rounds(runs, contenders):
    """Runs every contender once per round, round after round, and keeps each one's best:
    a machine that gets faster or slower meanwhile weighs on all of them alike."""
    for _ in range(runs):
        for contender in contenders:
            contender.run_once()


def timed(argv):
    """Wall seconds of one run of argv, to the microsecond (run() polls for memory)."""
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def add_zip_arguments(parser):
    """The options of the benchmarks that compare vst-cli zip with other ZIP tools."""
    parser.add_argument("--vst-cli", required=True)
    parser.add_argument("--work", default="/tmp/vst-bench-zip")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--trees", default="mixed",
                        help="comma-separated: " + ", ".join(TREES) + " (default mixed)")
    parser.add_argument("--before", help="an earlier vst-cli, timed in the same rounds")
    parser.add_argument("--no-memory", action="store_true", help="skip the 5 GiB memory case")


def contenders_of(args):
    """(label, program) of the vst-cli measured and of the earlier one, when asked for."""
    return [("vst-cli", args.vst_cli)] + ([("before", args.before)] if args.before else [])


def sparse_folder(work):
    """A folder holding one 5 GiB sparse file: memory must stay bounded while it streams."""
    sparse = os.path.join(work, "sparse")
    os.makedirs(sparse, exist_ok=True)
    with open(os.path.join(sparse, "five.bin"), "wb") as f:
        f.truncate(5 << 30)
    return sparse
