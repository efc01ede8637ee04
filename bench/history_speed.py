#!/usr/bin/env python3
# Times `kesto-cli history` for one ID in a 100,000-row patient index against the same on an empty index.
"""Usage: bench/history_speed.py KESTO_CLI [--files N] [--runs R] [--data DIR]

Uses the N subject files of bench/clinic_scale.py (made once in DIR and kept; about four visits per ID)
and records them in a fresh SQLite index. Then, interleaved and R times each after one warm-up round:
  - `kesto-cli history --id P012345` (four visits, each file looked at) on the N-row index,
  - the same on an empty index, the cost of starting the program and opening an index,
and prints the medians, the goal (the N-row lookup under 20 ms) and the ratio to the empty index, with
SQLite's plan of the lookup: a search of the index on the folded ID, not a scan of the table."""

import argparse
import os
import sqlite3
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from clinic_scale import make_files, remove_index  # noqa: E402  (the same files)

GOAL_MS = 20.0
PATIENT = "P012345"


def run(command: list[str], cwd: Path) -> float:
    """Wall seconds of one run, output to /dev/null."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        status = subprocess.run(command, cwd=cwd, stdout=null).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(command)}")
    return elapsed


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--data", type=Path, default=Path("/tmp/kesto-index-speed"))
    args = parser.parse_args()
    cli = str(Path(args.cli).resolve())
    examples = Path(__file__).resolve().parent.parent / "examples"
    make_files(args.data, args.files, examples)
    full, empty = args.data / "history-full", args.data / "history-empty"
    for folder in (full, empty):
        folder.mkdir(exist_ok=True)
        remove_index(folder)
    run([cli, "index", str(args.data / "subjects")], full)
    run([cli, "search", "--id", "nobody"], empty)  # creates the empty index

    history = [cli, "history", "--id", PATIENT]
    steps = {f"history, {args.files} rows": full, "history, empty index": empty}
    times = {name: [] for name in steps}
    for round_ in range(args.runs + 1):
        for name, folder in steps.items():
            elapsed = run(history, folder)
            if round_ > 0:  # the first round warms the page cache
                times[name].append(elapsed)
    visits = subprocess.run(history, cwd=full, capture_output=True, check=True).stdout.count(b"\n")

    db = sqlite3.connect(full / "KESTO2.sqlite")
    plan = db.execute('EXPLAIN QUERY PLAN SELECT * FROM "KESTOData" WHERE "PatientIDFolded" = ?',
                      (PATIENT.casefold(),)).fetchall()
    db.close()

    medians = {name: statistics.median(values) * 1000 for name, values in times.items()}
    print(f"{args.files} rows, median of {args.runs} interleaved runs (history --id {PATIENT} lists {visits} visits)")
    for name, median in medians.items():
        print(f"  {name:26s} {median:9.1f} ms")
    lookup = medians[f"history, {args.files} rows"]
    print(f"  {'full / empty':26s} {lookup / medians['history, empty index']:6.2f}x")
    print(f"  {'goal':26s} under {GOAL_MS:.0f} ms: {'met' if lookup < GOAL_MS else 'NOT met'}")
    print("  plan: " + "; ".join(row[-1] for row in plan))


if __name__ == "__main__":
    main()
