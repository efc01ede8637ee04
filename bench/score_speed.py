#!/usr/bin/env python3
# Times `kesto-cli score --json` over many subject files against `cat` of the same files, run side by side.
"""Usage: bench/score_speed.py KESTO_CLI [--files N] [--runs R] [--data DIR]

Makes N subject files (default 100,000, in folders of 1,000) from the examples with varied answers,
then runs, interleaved and R times each after one warm-up round: `cat` of every file (through xargs,
as the names do not fit on one command line), `kesto-cli score --json --files-from LIST` and
`kesto-cli score --json FOLDER`, all writing to /dev/null. Prints the median wall time, the peak
resident memory of each, and the ratios to cat against the goals (1.0x cat, under 40 MiB)."""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time
from pathlib import Path

FOLDER_SIZE = 1000
RESPONSES_AT, FORM_A_AT, TEST_TYPE_AT = 400, 396, 384  # offsets in the 592-byte record
TIME_GOAL, MEMORY_GOAL_MIB = 1.0, 40.0


def make_files(data: Path, count: int, examples: Path) -> Path:
    """Writes the files once (kept for later runs) and returns the list of their paths."""
    listing = data / "list.txt"
    if listing.exists() and sum(1 for _ in listing.open("rb")) == count:
        return listing
    templates = [p.read_bytes() for p in sorted(examples.glob("*.KSQ"))]
    rng = random.Random(1)
    names = []
    for k in range(count):
        folder = data / "subjects" / f"{k // FOLDER_SIZE:03d}"
        if k % FOLDER_SIZE == 0:
            folder.mkdir(parents=True, exist_ok=True)
        record = bytearray(templates[k % len(templates)])
        record[RESPONSES_AT:RESPONSES_AT + 48] = bytes(rng.choice(b"ABCDEFGN") for _ in range(48))
        record[FORM_A_AT] = k & 1
        record[TEST_TYPE_AT] = (k >> 1) & 1
        path = folder / f"S{k:06d}.KSQ"
        path.write_bytes(record)
        names.append(str(path))
    listing.write_text("".join(n + "\n" for n in names))
    return listing


def run(command: list[str]) -> tuple[float, float]:
    """Wall seconds and peak resident MiB of one run, output to /dev/null."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=null)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return elapsed, usage.ru_maxrss / 1024


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--data", type=Path, default=Path("/tmp/kesto-score-speed"))
    args = parser.parse_args()
    examples = Path(__file__).resolve().parent.parent / "examples"
    listing = make_files(args.data, args.files, examples)

    commands = {
        "cat": ["xargs", "-d", "\n", "-a", str(listing), "cat"],
        "score --files-from": [args.cli, "score", "--json", "--files-from", str(listing)],
        "score FOLDER": [args.cli, "score", "--json", str(args.data / "subjects")],
    }
    times = {name: [] for name in commands}
    memory = {name: 0.0 for name in commands}
    for round_ in range(args.runs + 1):
        for name, command in commands.items():
            elapsed, peak = run(command)
            if round_ > 0:  # the first round warms the page cache
                times[name].append(elapsed)
                memory[name] = max(memory[name], peak)

    base = statistics.median(times["cat"])
    print(f"{args.files} subject files, median of {args.runs} interleaved runs")
    for name in commands:
        median = statistics.median(times[name])
        line = f"  {name:20s} {median:7.3f} s  peak {memory[name]:6.1f} MiB"
        if name != "cat":
            ratio = median / base
            line += (f"  time {ratio:.2f}x cat / goal {TIME_GOAL:.1f}x {'met' if ratio <= TIME_GOAL else 'NOT met'}"
                     f"  memory {memory[name]:.1f} / {MEMORY_GOAL_MIB:.0f} MiB "
                     f"{'met' if memory[name] < MEMORY_GOAL_MIB else 'NOT met'}")
        print(line)


if __name__ == "__main__":
    main()
