#!/usr/bin/env python3
# Times `kesto-cli export --format fhir` against copying its output, and measures the CSV export's peak memory.
"""Usage: bench/export_speed.py KESTO_CLI [--sizes 1000,10000] [--csv-sizes 10000,100000] [--runs R]
                              [--data DIR | --list LIST]

Uses the subject files of bench/clinic_scale.py (made once in DIR and kept), or the files an existing
LIST names (read only: nothing is made or changed there). For each size N, R times after one warm-up
run, interleaved:
  - `kesto-cli export --format fhir --files-from LIST -o OUT` of the first N files into a fresh folder,
  - `cp -r OUT COPY`, what writing those bytes as files costs at all, and `sync` right after it (the
    export flushes its bundles to the disk, a copy leaves them in memory),
  - `cat` of the N files (xargs), what reading them costs,
and prints the medians, the export's cost per file and its growth from one size to the next (under
1.2x, in wall and in CPU time), and the export against the copy (goal: at most 3x `cp -r`).
Then, for each CSV size, the peak memory of `kesto-cli export --format csv --files-from LIST -o OUT`
(goal: under 100 MiB at any size). A bundle is about 270 KB, so the FHIR sizes are kept small (10,000
files write 2.7 GB twice); KESTO_BENCH_EXPORT_MAX=1000 leaves out the sizes above it."""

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
COPY_LIMIT = 3.0
CSV_PEAK_LIMIT_MIB = 100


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


def fhir_speed(cli: str, names: list[str], sizes: list[int], runs: int, work: Path) -> None:
    print(f"export --format fhir into one folder, median of {runs} runs after a warm-up, beside cp -r of its"
          " output and cat of the same files")
    print(f"  {'files':>8s} {'export':>9s} {'per file':>9s} {'growth':>7s} {'CPU/file':>9s} {'growth':>7s}"
          f" {'cp -r':>8s} {'+ sync':>8s} {'cat':>8s} {'x cp -r':>8s} {'x cp+sync':>10s} {'x cat':>7s}")
    previous = None
    worst = {"wall": 0.0, "cpu": 0.0, "copy": 0.0}
    for n in sizes:
        part = work / f"list-{n}.txt"
        part.write_text("".join(name + "\n" for name in names[:n]))
        out, copy = work / "out", work / "copy"
        export = [cli, "export", "--format", "fhir", "--files-from", str(part), "-o", str(out)]
        cat = ["xargs", "-d", "\n", "-a", str(part), "cat"]
        times = {"export": [], "export cpu": [], "cp": [], "sync": [], "cat": []}
        for round_ in range(runs + 1):
            shutil.rmtree(out, ignore_errors=True)
            shutil.rmtree(copy, ignore_errors=True)
            run(["sync"], work)  # no earlier run's writes left for this one to wait for
            wall, cpu = run(export, work)
            copied = run(["cp", "-r", str(out), str(copy)], work)[0]
            synced = run(["sync"], work)[0]
            if round_ > 0:  # the first round warms the page cache
                times["export"].append(wall)
                times["export cpu"].append(cpu)
                times["cp"].append(copied)
                times["sync"].append(synced)
                times["cat"].append(run(cat, work)[0])
        shutil.rmtree(out, ignore_errors=True)
        shutil.rmtree(copy, ignore_errors=True)
        export_s, cpu_s, cp_s, sync_s, cat_s = (
            statistics.median(times[k]) for k in ("export", "export cpu", "cp", "sync", "cat"))
        per_file = {"wall": export_s / n * 1e6, "cpu": cpu_s / n * 1e6}
        growth = {k: per_file[k] / previous[k] for k in per_file} if previous else None
        if growth:
            worst = {**worst, **{k: max(worst[k], growth[k]) for k in per_file}}
        worst["copy"] = max(worst["copy"], export_s / cp_s)
        previous = per_file
        shown = {k: f"{growth[k]:.2f}x" if growth else "-" for k in per_file}
        print(f"  {n:8d} {export_s:8.2f}s {per_file['wall']:7.0f}µs {shown['wall']:>7s} {per_file['cpu']:7.0f}µs"
              f" {shown['cpu']:>7s} {cp_s:7.2f}s {sync_s:7.2f}s {cat_s:7.2f}s {export_s / cp_s:7.1f}x"
              f" {export_s / (cp_s + sync_s):9.1f}x {export_s / cat_s:6.1f}x")
    if len(sizes) > 1:
        for kind, name in (("wall", "wall time"), ("cpu", "CPU time")):
            verdict = "met" if worst[kind] < GROWTH_LIMIT else "NOT met"
            print(f"  goal: {name} per file grows under {GROWTH_LIMIT}x from one size to the next: {verdict}"
                  f" (worst {worst[kind]:.2f}x)")
    verdict = "met" if worst["copy"] <= COPY_LIMIT else "NOT met"
    print(f"  goal: at most {COPY_LIMIT:.0f}x cp -r of the output: {verdict} (worst {worst['copy']:.1f}x)")


def csv_memory(cli: str, peak_rss: Path, names: list[str], sizes: list[int], work: Path) -> None:
    print("export --format csv into one file: peak memory")
    print(f"  {'files':>8s} {'peak MiB':>9s} {'seconds':>8s}")
    worst = 0.0
    for n in sizes:
        part = work / f"list-{n}.txt"
        part.write_text("".join(name + "\n" for name in names[:n]))
        out, peak = work / "table.csv", work / "peak.txt"
        wall, _ = run([str(peak_rss), str(peak), "--", cli, "export", "--format", "csv", "--files-from", str(part),
                       "-o", str(out)], work)
        mib = int(peak.read_text().split()[0]) / 1024
        worst = max(worst, mib)
        out.unlink(missing_ok=True)
        print(f"  {n:8d} {mib:9.1f} {wall:8.2f}")
    verdict = "met" if worst < CSV_PEAK_LIMIT_MIB else "NOT met"
    print(f"  goal: peak memory under {CSV_PEAK_LIMIT_MIB} MiB: {verdict} (worst {worst:.1f} MiB)")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli")
    parser.add_argument("--sizes", default="1000,10000")
    parser.add_argument("--csv-sizes", default="10000,100000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--data", type=Path, default=Path("/tmp/kesto-export-speed"))
    parser.add_argument("--list", type=Path, help="an existing list of subject files to use as they are")
    parser.add_argument("--work", type=Path, help="where the outputs go (default: DATA/export)")
    args = parser.parse_args()
    cli = str(Path(args.cli).resolve())
    peak_rss = Path(cli).parent.parent.parent / "bench" / "peak_rss"
    sizes = sorted(int(s) for s in args.sizes.split(",") if s)
    csv_sizes = sorted(int(s) for s in args.csv_sizes.split(",") if s)
    if most := os.environ.get("KESTO_BENCH_EXPORT_MAX"):
        sizes = [n for n in sizes if n <= int(most)] or sizes[:1]
        csv_sizes = [n for n in csv_sizes if n <= int(most)] or csv_sizes[:1]
    if args.list:
        names = args.list.read_text().splitlines()
        if len(names) < max(sizes + csv_sizes):
            sys.exit(f"{args.list} names {len(names)} files, fewer than {max(sizes + csv_sizes)}")
    else:
        examples = Path(__file__).resolve().parent.parent / "examples"
        names = make_files(args.data, max(sizes + csv_sizes), examples).read_text().splitlines()
    work = args.work or args.data / "export"
    work.mkdir(parents=True, exist_ok=True)
    if sizes:
        fhir_speed(cli, names, sizes, args.runs, work)
    if csv_sizes:
        if not peak_rss.exists():
            sys.exit(f"no {peak_rss}: build the benchmarks (-DKESTO_BENCH=ON)")
        csv_memory(cli, peak_rss, names, csv_sizes, work)


if __name__ == "__main__":
    main()
