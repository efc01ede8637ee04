#!/usr/bin/env python3
# Times `kesto-cli index` against `cat` of the same files and `kesto-cli search` on a full against an empty index.
"""Usage: bench/index_speed.py KESTO_CLI [--files N] [--runs R] [--data DIR]

Makes N subject files (default 100,000, in folders of 1,000) from the examples with varied IDs, last
names and test dates. Then, interleaved and R times each after one warm-up round:
  - `cat` of every file (through xargs, as the names do not fit on one command line) against
    `kesto-cli index FOLDER` into a fresh SQLite index (goal: within 4x cat);
  - `kesto-cli search --name PREFIX` on the N-row index against the same search on an empty index
    (goal: within 1.3x).
Prints the medians and each ratio against its goal."""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

FOLDER_SIZE = 1000
LAST_NAME_AT, LAST_NAME_WIDTH = 20, 18  # offsets and widths in the 592-byte record
SUBJECT_ID_AT, SUBJECT_ID_WIDTH = 69, 11
TEST_DATE_AT, TEST_DATE_WIDTH = 105, 11
INDEX_GOAL, SEARCH_GOAL = 4.0, 1.3
SURNAMES = ["Virtanen", "Korhonen", "Smith", "Jones", "Nieminen", "Miller", "O'Brien", "M\xe4kinen",
            "Brown", "Lehtonen", "Wilson", "H\xe4m\xe4l\xe4inen", "Taylor",
            "Laine", "Davies", "Heikkinen", "Evans", "Koskinen", "Thomas", "J\xe4rvinen"]


def text_field(text: str, width: int) -> bytes:
    data = text.encode("latin-1")[:width]
    return data + b"\0" * (width - len(data))


def make_files(data: Path, count: int, examples: Path) -> Path:
    """Writes the files once (kept for later runs) and returns the list of their paths."""
    listing = data / "list.txt"
    if listing.exists() and sum(1 for _ in listing.open("rb")) == count:
        return listing
    shutil.rmtree(data / "subjects", ignore_errors=True)
    templates = [p.read_bytes() for p in sorted(examples.glob("*.KSQ"))]
    rng = random.Random(1)
    names = []
    for k in range(count):
        folder = data / "subjects" / f"{k // FOLDER_SIZE:03d}"
        if k % FOLDER_SIZE == 0:
            folder.mkdir(parents=True, exist_ok=True)
        record = bytearray(templates[k % len(templates)])
        # About four visits per patient; last names like "Smith-0123", ten to a four-digit prefix.
        record[SUBJECT_ID_AT:SUBJECT_ID_AT + SUBJECT_ID_WIDTH] = text_field(f"P{k // 4:06d}", SUBJECT_ID_WIDTH)
        surname = SURNAMES[k % len(SURNAMES)]
        record[LAST_NAME_AT:LAST_NAME_AT + LAST_NAME_WIDTH] = text_field(
            f"{surname}-{k // len(SURNAMES):04d}", LAST_NAME_WIDTH)
        date = f"{rng.randint(1, 12):02d}/{rng.randint(1, 28):02d}/{rng.randint(2000, 2024)}"
        record[TEST_DATE_AT:TEST_DATE_AT + TEST_DATE_WIDTH] = text_field(date, TEST_DATE_WIDTH)
        path = folder / f"S{k:06d}.KSQ"
        path.write_bytes(record)
        names.append(str(path))
    listing.write_text("".join(n + "\n" for n in names))
    return listing


def remove_index(folder: Path) -> None:
    for suffix in ("", "-wal", "-shm"):
        (folder / f"KESTO2.sqlite{suffix}").unlink(missing_ok=True)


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
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--data", type=Path, default=Path("/tmp/kesto-index-speed"))
    args = parser.parse_args()
    cli = str(Path(args.cli).resolve())
    examples = Path(__file__).resolve().parent.parent / "examples"
    listing = make_files(args.data, args.files, examples)
    subjects = args.data / "subjects"
    full, fresh, empty = args.data / "full", args.data / "fresh", args.data / "empty"
    for folder in (full, fresh, empty):
        folder.mkdir(exist_ok=True)

    # The full index for the searches, and an empty one (created by a search of its own).
    remove_index(full)
    run([cli, "index", str(subjects)], full)
    remove_index(empty)
    run([cli, "search", "--id", "nobody"], empty)
    prefix = "smith-012"

    def index_fresh() -> float:
        remove_index(fresh)
        return run([cli, "index", str(subjects)], fresh)

    steps = {
        "cat": lambda: run(["xargs", "-d", "\n", "-a", str(listing), "cat"], args.data),
        "index (fresh SQLite)": index_fresh,
        "search, empty index": lambda: run([cli, "search", "--name", prefix], empty),
        f"search, {args.files} rows": lambda: run([cli, "search", "--name", prefix], full),
    }
    times = {name: [] for name in steps}
    for round_ in range(args.runs + 1):
        for name, step in steps.items():
            elapsed = step()
            if round_ > 0:  # the first round warms the page cache
                times[name].append(elapsed)
    found = subprocess.run([cli, "search", "--name", prefix], cwd=full, capture_output=True).stdout.count(b"\n")

    medians = {name: statistics.median(values) for name, values in times.items()}
    print(f"{args.files} subject files, median of {args.runs} interleaved runs "
          f"(search --name {prefix} lists {found} rows)")
    for name, median in medians.items():
        print(f"  {name:26s} {median * 1000:9.1f} ms")
    goals = [("index / cat", medians["index (fresh SQLite)"] / medians["cat"], INDEX_GOAL),
             ("search full / empty", medians[f"search, {args.files} rows"] / medians["search, empty index"],
              SEARCH_GOAL)]
    for label, ratio, goal in goals:
        print(f"  {label:26s} {ratio:6.2f}x / goal {goal:.1f}x {'met' if ratio <= goal else 'NOT met'}")


if __name__ == "__main__":
    main()
