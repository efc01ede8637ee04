#!/usr/bin/env python3
# KESTO at clinic scale: makes the subject files, then times every speed goal against its baseline in one run.
"""Usage: bench/clinic_scale.py BUILD_DIR [--files N] [--runs R] [--startups S] [--data DIR]

BUILD_DIR is a Release build with the benchmarks (make bench makes build-bench). The script makes N subject
files (default 100,000, in folders of 1,000, kept in DIR for the next run) from the examples, with varied IDs,
last names, test dates and answers, and a patient index of them. Then, interleaved and R times each after
one warm-up round, all output to /dev/null:
  - cat of every file (through xargs, as the names do not fit on one command line): the cost of reading them;
  - kesto-cli index FOLDER into a fresh SQLite index (goal: within 4x cat);
  - kesto-cli search --name PREFIX on the N-row index and on an empty one (goal: within 1.3x);
  - kesto-cli score --json --files-from LIST (goal: within 1.0x cat, peak resident memory under 40 MiB).
On a private virtual display (Xvfb):
  - Find Patient on the N-row index (bench/dialog_speed): shown with every row listed, and answering a
    search, each within 50 ms up to the grid's paint; a key press in the grid within 1 ms;
  - start-up, S interleaved runs (default 15): exec of kesto to its main window mapped against a bare Qt
    window showing one label, within 1.3x in time and in resident memory at that moment.
Prints the medians, then each goal as measured / goal, met or not."""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

FOLDER_SIZE = 1000
# Offsets and widths in the 592-byte record.
LAST_NAME_AT, LAST_NAME_WIDTH = 20, 18
SUBJECT_ID_AT, SUBJECT_ID_WIDTH = 69, 11
TEST_DATE_AT, TEST_DATE_WIDTH = 105, 11
TEST_TYPE_AT, FORM_A_AT, RESPONSES_AT = 384, 396, 400
SURNAMES = ["Virtanen", "Korhonen", "Smith", "Jones", "Nieminen", "Miller", "O'Brien", "M\xe4kinen",
            "Brown", "Lehtonen", "Wilson", "H\xe4m\xe4l\xe4inen", "Taylor",
            "Laine", "Davies", "Heikkinen", "Evans", "Koskinen", "Thomas", "J\xe4rvinen"]
GENERATOR = "2"  # changed whenever make_files writes other files
SEARCHED_NAME = "smith-012"  # ten rows at 100,000 files


def text_field(text: str, width: int) -> bytes:
    data = text.encode("latin-1")[:width]
    return data + b"\0" * (width - len(data))


def make_files(data: Path, count: int, examples: Path) -> Path:
    """Writes the files unless the last run left the same ones or more; returns the list of their paths
    (of the first `count` when more were made: the files are the same whatever the count)."""
    listing, stamp = data / "list.txt", data / "made.txt"
    made = stamp.read_text().split() if listing.exists() and stamp.exists() else []
    if len(made) == 2 and made[0] == GENERATOR and int(made[1]) >= count:
        if int(made[1]) == count:
            return listing
        part = data / f"list-{count}.txt"
        if not part.exists():
            with listing.open() as names, part.open("w") as first:
                first.writelines(line for _, line in zip(range(count), names))
        return part
    print(f"making {count} subject files in {data / 'subjects'} ...", flush=True)
    shutil.rmtree(data / "subjects", ignore_errors=True)
    stamp.unlink(missing_ok=True)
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
        record[RESPONSES_AT:RESPONSES_AT + 48] = bytes(rng.choice(b"ABCDEFGN") for _ in range(48))
        record[FORM_A_AT] = k & 1
        record[TEST_TYPE_AT] = (k >> 1) & 1
        path = folder / f"S{k:06d}.KSQ"
        path.write_bytes(record)
        names.append(str(path))
    listing.write_text("".join(n + "\n" for n in names))
    stamp.write_text(f"{GENERATOR} {count}\n")
    return listing


class Runner:
    """Runs commands timed and through peak_rss (output to /dev/null), in a private runtime folder."""

    def __init__(self, build: Path):
        self.peak_rss = build / "bench" / "peak_rss"
        # Qt wants a private runtime folder (the desktop program keeps its single-instance lock there);
        # without one every run of kesto-cli notes it on stderr.
        self.runtime = tempfile.mkdtemp(prefix="kesto-bench-runtime-")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.peak_file = Path(self.runtime) / "peak"

    def __call__(self, command: list[str], cwd: Path, exit_code: int = 0) -> tuple[float, float]:
        """Wall seconds and peak resident MiB of one run; a run meant to fail (exit_code) keeps its
        expected messages off the terminal."""
        with open(os.devnull, "wb") as null:
            start = time.perf_counter()
            status = subprocess.run([str(self.peak_rss), str(self.peak_file), "--"] + command, cwd=cwd,
                                    stdout=null, stderr=null if exit_code else None, env=self.env).returncode
            elapsed = time.perf_counter() - start
        if status != exit_code:
            sys.exit(f"failed ({status}): {' '.join(command)}")
        return elapsed, int(self.peak_file.read_text()) / 1024

    def close(self) -> None:
        shutil.rmtree(self.runtime, ignore_errors=True)


def remove_index(folder: Path) -> None:
    for suffix in ("", "-wal", "-shm"):
        (folder / f"KESTO2.sqlite{suffix}").unlink(missing_ok=True)


class VirtualDisplay:
    """A private Xvfb display for the programs with windows, ended with the run."""

    def __init__(self, runner: Runner):
        self.runner = runner

    def __enter__(self):
        if not shutil.which("Xvfb"):
            sys.exit("clinic_scale: Xvfb is missing; scripts/install-deps installs it (package xvfb)")
        for number in range(150, 250):
            if not Path(f"/tmp/.X11-unix/X{number}").exists() and not Path(f"/tmp/.X{number}-lock").exists():
                break
        self.name = f":{number}"
        self.server = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = Path(f"/tmp/.X11-unix/X{number}")
        for _ in range(100):
            if socket.exists():
                break
            time.sleep(0.05)
        else:
            self.server.kill()
            sys.exit("clinic_scale: the virtual display did not start")
        # The single-instance lock lives in the runtime folder.
        self.env = dict(self.runner.env, DISPLAY=self.name, QT_QPA_PLATFORM="xcb")
        return self

    def __exit__(self, *_):
        self.server.terminate()
        self.server.wait()


def dialog_timings(build: Path, index_folder: Path, display: VirtualDisplay) -> dict:
    """NAME -> (median ms, max ms, rows listed) from dialog_speed."""
    out = subprocess.run([str(build / "bench" / "dialog_speed"), str(index_folder), "5", "300"],
                         env=display.env, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"dialog_speed failed: {out.stderr.strip()}")
    timings = {}
    for line in out.stdout.splitlines():
        name, median, worst, rows = line.split()
        timings[name] = (float(median), float(worst), int(rows))
    return timings


def startup_timings(build: Path, display: VirtualDisplay, runs: int) -> dict:
    """"kesto" and "bare" -> (median ms, median resident MiB) of exec to window mapped, interleaved."""
    programs = {"bare": ("bare label", build / "bench" / "bare_label"),
                "kesto": ("KESTO v2.1", build / "src" / "shell" / "kesto")}
    samples = {name: [] for name in programs}
    with tempfile.TemporaryDirectory(prefix="kesto-bench-start-") as start:
        for round_ in range(runs + 1):
            for name, (title, program) in programs.items():
                out = subprocess.run([str(build / "bench" / "startup_probe"), title, "--", str(program)],
                                     cwd=start, env=display.env, capture_output=True, text=True)
                if out.returncode != 0:
                    sys.exit(f"startup_probe {name} failed: {out.stderr.strip()}")
                ms, kib = out.stdout.split()
                if round_ > 0:  # the first round warms the caches
                    samples[name].append((float(ms), float(kib) / 1024))
    return {name: (statistics.median(s[0] for s in values), statistics.median(s[1] for s in values))
            for name, values in samples.items()}


def time_steps(steps, runs):
    """Each step's times over `runs` rounds after one that warms the page cache, and its highest peak."""
    times = {name: [] for name in steps}
    peaks = {name: 0.0 for name in steps}
    for round_ in range(runs + 1):
        for name, step in steps.items():
            elapsed, peak = step()
            if round_ > 0:
                times[name].append(elapsed)
                peaks[name] = max(peaks[name], peak)
    return times, peaks


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path)
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--startups", type=int, default=15)
    parser.add_argument("--data", type=Path, default=Path(tempfile.gettempdir()) / "kesto-clinic-scale")
    args = parser.parse_args()
    build = args.build.resolve()
    cli = str(build / "src" / "cli" / "kesto-cli")
    run = Runner(build)
    try:
        measure(args, build, cli, run)
    finally:
        run.close()


def measure(args, build: Path, cli: str, run: Runner) -> None:
    examples = Path(__file__).resolve().parent.parent / "examples"
    args.data.mkdir(parents=True, exist_ok=True)
    listing = make_files(args.data, args.files, examples)
    subjects = args.data / "subjects"
    full, fresh, empty = args.data / "full", args.data / "fresh", args.data / "empty"
    for folder in (full, fresh, empty):
        folder.mkdir(exist_ok=True)

    # The full index for the searches and the dialog, and an empty one (made by a search of its own).
    remove_index(full)
    run([cli, "index", str(subjects)], full)
    remove_index(empty)
    run([cli, "search", "--id", "nobody"], empty)

    def index_fresh():
        remove_index(fresh)
        return run([cli, "index", str(subjects)], fresh)

    steps = {
        "cat of the files": lambda: run(["xargs", "-d", "\n", "-a", str(listing), "cat"], args.data),
        "index into a fresh SQLite index": index_fresh,
        "search --name, empty index": lambda: run([cli, "search", "--name", SEARCHED_NAME], empty),
        f"search --name, {args.files} rows": lambda: run([cli, "search", "--name", SEARCHED_NAME], full),
        "score --json --files-from": lambda: run([cli, "score", "--json", "--files-from", str(listing)],
                                                 args.data),
    }
    times, memory = time_steps(steps, args.runs)
    median = {name: statistics.median(values) * 1000 for name, values in times.items()}

    with VirtualDisplay(run) as display:
        dialog = dialog_timings(build, full, display)
        startup = startup_timings(build, display, args.startups)

    print(f"\nKESTO at clinic scale: {args.files} subject files; medians of {args.runs} interleaved runs, "
          f"start-up of {args.startups}")
    for name in steps:
        print(f"  {name:36s} {median[name]:9.1f} ms   peak {memory[name]:6.1f} MiB")
    for name, (ms, worst, rows) in dialog.items():
        print(f"  Find Patient {name:23s} {ms:9.2f} ms   (slowest {worst:.2f} ms, {rows} rows listed)")
    for name, (ms, mib) in startup.items():
        print(f"  start-up of {name:24s} {ms:9.1f} ms   resident {mib:6.1f} MiB at the window's mapping")

    cat = median["cat of the files"]
    searches = [name for name in dialog if name.startswith("search")]
    worst_search = max(searches, key=lambda name: dialog[name][0])
    goals = [
        ("1 index, fresh SQLite", median["index into a fresh SQLite index"] / cat, 4.0, "x cat"),
        ("2 search --name, full / empty", median[f"search --name, {args.files} rows"]
         / median["search --name, empty index"], 1.3, "x"),
        ("4 score --json", median["score --json --files-from"] / cat, 1.0, "x cat"),
        ("4 score --json peak memory", memory["score --json --files-from"], 40.0, " MiB"),
        ("3 Find Patient shown, every row", dialog["show"][0], 50.0, " ms"),
        (f"3 Find Patient search ({worst_search})", dialog[worst_search][0], 50.0, " ms"),
        ("3 Find Patient key press", dialog["key"][0], 1.0, " ms"),
        ("5 start-up time, kesto / bare", startup["kesto"][0] / startup["bare"][0], 1.3, "x"),
        ("5 start-up memory, kesto / bare", startup["kesto"][1] / startup["bare"][1], 1.3, "x"),
    ]
    print("\nGoals (item of the issue: measured / goal):")
    for label, measured, goal, unit in goals:
        met = measured < goal if unit == " MiB" else measured <= goal
        print(f"  {label:42s} {f'{measured:.2f}{unit}':>12s} / {f'{goal:.1f}{unit}':<10s} {'met' if met else 'NOT met'}")


if __name__ == "__main__":
    main()
