#!/usr/bin/env python3
# Times `kesto-cli export --format fhir` of 1,000, 10,000 and 100,000 subject files into a folder.
"""Usage: bench/export_speed.py KESTO_CLI [--sizes 1000,10000,100000] [--runs R] [--data DIR]

Uses the subject files of bench/clinic_scale.py (made once in DIR and kept). For each size N, R times
after one warm-up run, interleaved with its baseline:
  - `kesto-cli export --format fhir --files-from LIST -o OUT` of the first N files into a fresh folder,
  - `cat` of the same N files (xargs), what reading them costs at all,
and prints the medians, the cost per file of each, and the growth of the export's cost per file from
one size to the next, which must stay under 1.2x: in wall time, and in CPU time (user and system),
which a shared disk's waits (every bundle is flushed to the disk) do not blur. KESTO_BENCH_EXPORT_MAX=10000 leaves out the sizes
above it (the 100,000-file run takes a few minutes)."""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from clinic_scale import make_files  # noqa: E402  (the same files)

GROWTH_LIMIT = 1.2


def run(command: list[str], cwd: Path) -> tuple[float, float]:
    """Wall seconds and CPU seconds (user and system) of one run, output to /dev/null."""
    with open(os.devnull, "wb") as null:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        status = subprocess.run(command, cwd=cwd, stdout=null).returncode
        elapsed = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(command[:6])} ...")
    return elapsed, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli")
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--data", type=Path, default=Path("/tmp/kesto-export-speed"))
    args = parser.parse_args()
    cli = str(Path(args.cli).resolve())
    sizes = sorted(int(s) for s in args.sizes.split(","))
    if most := os.environ.get("KESTO_BENCH_EXPORT_MAX"):
        sizes = [n for n in sizes if n <= int(most)] or sizes[:1]
    examples = Path(__file__).resolve().parent.parent / "examples"
    listing = make_files(args.data, max(sizes), examples)
    names = listing.read_text().splitlines()
    work = args.data / "export"
    work.mkdir(exist_ok=True)

    print(f"export --format fhir into one folder, median of {args.runs} runs after a warm-up, beside cat of the same files")
    print(f"  {'files':>8s} {'export':>9s} {'per file':>9s} {'growth':>7s} {'CPU/file':>9s} {'growth':>7s}"
          f" {'cat':>8s} {'per file':>9s} {'export/cat':>10s}")
    previous = None
    worst = {"wall": 0.0, "cpu": 0.0}
    for n in sizes:
        part = work / f"list-{n}.txt"
        part.write_text("".join(name + "\n" for name in names[:n]))
        out = work / "out"
        export = [cli, "export", "--format", "fhir", "--files-from", str(part), "-o", str(out)]
        cat = ["sh", "-c", f"xargs -a '{part}' cat"]
        times = {"export": [], "export cpu": [], "cat": []}
        for round_ in range(args.runs + 1):
            shutil.rmtree(out, ignore_errors=True)
            wall, cpu = run(export, work)
            if round_ > 0:  # the first round warms the page cache
                times["export"].append(wall)
                times["export cpu"].append(cpu)
                times["cat"].append(run(cat, work)[0])
        shutil.rmtree(out, ignore_errors=True)
        export_s, cpu_s, cat_s = (statistics.median(times[k]) for k in ("export", "export cpu", "cat"))
        per_file = {"wall": export_s / n * 1e6, "cpu": cpu_s / n * 1e6}
        growth = {k: per_file[k] / previous[k] for k in per_file} if previous else None
        if growth:
            worst = {k: max(worst[k], growth[k]) for k in worst}
        previous = per_file
        shown = {k: f"{growth[k]:.2f}x" if growth else "-" for k in per_file}
        print(f"  {n:8d} {export_s:8.2f}s {per_file['wall']:7.0f}µs {shown['wall']:>7s} {per_file['cpu']:7.0f}µs"
              f" {shown['cpu']:>7s} {cat_s:7.2f}s {cat_s / n * 1e6:7.0f}µs {export_s / cat_s:9.1f}x")
    if len(sizes) > 1:
        for kind, name in (("wall", "wall time"), ("cpu", "CPU time")):
            verdict = "met" if worst[kind] < GROWTH_LIMIT else "NOT met"
            print(f"  goal: {name} per file grows under {GROWTH_LIMIT}x from one size to the next: {verdict}"
                  f" (worst {worst[kind]:.2f}x)")


if __name__ == "__main__":
    main()
