#!/usr/bin/env python3
# KESTO from ten thousand to a million subject files: each command's time against cat, its peak memory,
# and how its cost per file grows from one size to the next.
"""Usage: bench/scale_run.py BUILD_DIR [--files N] [--runs R] [--data DIR]

BUILD_DIR is a Release build with the benchmarks (make bench makes build-bench). The sizes are N/10 and N
when N is 100,000 or less (the default: 10,000 and 100,000), else 10,000, 100,000 and N. The files are
those of bench/clinic_scale.py (folders of 1,000, kept in DIR); a size is its first folders. At each size,
interleaved and R times each after one warm-up round, all output to /dev/null:
  - cat of every file (the cost of reading them) and find listing and statting them;
  - kesto-cli index into a fresh SQLite index, and again with nothing changed;
  - kesto-cli index into a fresh PostgreSQL database on a private server (scripts/pg-test-cluster), and
    again with nothing changed;
  - kesto-cli index --files-from LIST with nothing changed (the names from a list, not a walk);
  - kesto-cli export --format csv --files-from LIST -o FILE;
  - kesto-cli score --json --files-from LIST;
  - kesto-cli export --format fhir --files-from LIST -o FOLDER of as many damaged files (hard links of a
    6-byte file, in DIR/damaged): the export takes in and checks the whole list, then refuses each file as
    it builds its bundle, so it shows what a list of that length costs without writing its bundles;
  - up to 10,000 files (a bundle is about 280 kB: 100,000 would need 56 GB with the copy), kesto-cli export
    --format fhir --files-from LIST -o FOLDER into a fresh folder, cp -r of the folder it wrote, and
    sync after the copy (each starting with nothing of the other's left for the disk).
Prints the medians with each command's ratio to cat and peak resident memory, the growth of each
command's cost per file from one size to the next, then the goals as measured / goal, met or not (the
ratios at 100,000 files and above, or at the largest size of a smaller run; the FHIR export's against
cp -r of its output at the largest size that has it)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

import clinic_scale

TOP = Path(__file__).resolve().parent.parent
MOST_BUNDLED = 10_000  # the largest size whose FHIR bundles are written (and copied) in the run


class PrivateServer:
    """A PostgreSQL server of the run's own on 127.0.0.1, and a database made afresh for each index."""

    def __init__(self):
        self.state = Path(tempfile.mkdtemp(prefix="kesto-bench-pg-"))
        subprocess.run([str(TOP / "scripts" / "pg-test-cluster"), "start", str(self.state)], check=True)
        values = {}
        for line in (self.state / "pg-test-cluster.env").read_text().splitlines():
            key, _, value = line.removeprefix("export ").partition("=")
            values[key] = value
        if "KESTO_PG_ERROR" in values:
            self.close()
            sys.exit(f"scale_run: no PostgreSQL server: {values['KESTO_PG_ERROR']}")
        self.psql = [str(Path(values["KESTO_PG_BIN"]) / "psql"), "-q", "-h", values["KESTO_PG_HOST"],
                     "-p", values["KESTO_PG_PORT"], "-U", values["KESTO_PG_USER"], "-d", "postgres"]
        self.ini = (f"[Database]\nDriver=PSQL\nHost={values['KESTO_PG_HOST']}\nPort={values['KESTO_PG_PORT']}\n"
                    f"Name=kesto_scale\nUser={values['KESTO_PG_USER']}\n")

    def fresh_database(self) -> None:
        for statement in ("DROP DATABASE IF EXISTS kesto_scale", "CREATE DATABASE kesto_scale"):
            subprocess.run(self.psql + ["-c", "SET client_min_messages = warning", "-c", statement], check=True,
                           stdout=subprocess.DEVNULL)

    def close(self) -> None:
        subprocess.run([str(TOP / "scripts" / "pg-test-cluster"), "stop", str(self.state)])
        shutil.rmtree(self.state, ignore_errors=True)


def damaged_files(data: Path, names: list[str]) -> list[str]:
    """A damaged subject file (6 bytes) beside the path of each subject file, as DIR/damaged/NNN/NAME:
    hard links of one file a folder, so a million of them cost their folders' entries and no data."""
    root = data / "damaged"
    made = root / "made.txt"
    paths = [str(root / Path(n).parent.name / Path(n).name) for n in names]
    if made.exists() and int(made.read_text()) >= len(names):
        return paths
    print(f"making {len(names)} damaged files in {root} ...", flush=True)
    for path in map(Path, paths):
        source = path.parent / "damaged.bin"
        if not source.exists():
            path.parent.mkdir(parents=True, exist_ok=True)
            source.write_bytes(b"KESTO2")
        if not path.exists():
            os.link(source, path)
    made.write_text(str(len(names)))
    return paths


def sizes_for(files: int) -> list[int]:
    if files <= 100_000:
        return [files // 10, files]
    return [10_000, 100_000, files]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path)
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--data", type=Path, default=Path(tempfile.gettempdir()) / "kesto-clinic-scale")
    args = parser.parse_args()
    if args.files < 10 * clinic_scale.FOLDER_SIZE or args.files % (10 * clinic_scale.FOLDER_SIZE):
        sys.exit(f"scale_run: --files must be a multiple of {10 * clinic_scale.FOLDER_SIZE}")
    build = args.build.resolve()
    run = clinic_scale.Runner(build)
    server = PrivateServer()
    try:
        measure(args, build, run, server)
    finally:
        server.close()
        run.close()


def measure(args, build: Path, run, server: PrivateServer) -> None:
    cli = str(build / "src" / "cli" / "kesto-cli")
    args.data.mkdir(parents=True, exist_ok=True)
    listing = clinic_scale.make_files(args.data, args.files, TOP / "examples")
    names = listing.read_text().splitlines()
    damaged = damaged_files(args.data, names)
    work = args.data / "scale"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir()
    sizes = sizes_for(args.files)
    results = {}  # size -> command -> (median seconds, peak MiB)
    for size in sizes:
        folder = work / str(size)
        sqlite, again, pg, out = folder / "sqlite", folder / "again", folder / "pg", folder / "out"
        for f in (sqlite, again, pg, out):
            f.mkdir(parents=True)
        (pg / "KESTO2.INI").write_text(server.ini)
        size_list = folder / "list.txt"
        size_list.write_text("".join(n + "\n" for n in names[:size]))
        damaged_list = folder / "damaged.txt"
        damaged_list.write_text("".join(n + "\n" for n in damaged[:size]))
        folders = [str(args.data / "subjects" / f"{k:03d}") for k in range(size // clinic_scale.FOLDER_SIZE)]
        run([cli, "index"] + folders, again)  # the index that the unchanged run finds up to date

        def index_sqlite():
            clinic_scale.remove_index(sqlite)
            return run([cli, "index"] + folders, sqlite)

        def index_pg():
            server.fresh_database()
            return run([cli, "index"] + folders, pg)

        bundles, copied = out / "bundles", out / "copied"

        # Each starts with nothing of the other's left to write: the export flushes its bundles (syncfs),
        # which would otherwise also wait for the copy before it to reach the disk.
        def export_fhir():
            shutil.rmtree(bundles, ignore_errors=True)
            os.sync()
            return run([cli, "export", "--format", "fhir", "--files-from", str(size_list), "-o", str(bundles)],
                       folder)

        def copy_bundles():
            shutil.rmtree(copied, ignore_errors=True)
            os.sync()
            return run(["cp", "-r", str(bundles), str(copied)], folder)

        steps = {
            "cat": lambda: run(["xargs", "-d", "\n", "-a", str(size_list), "cat"], folder),
            "find (list and stat)": lambda: run(["find"] + folders + ["-printf", "%s %T@ %i\n"], folder),
            "index, fresh SQLite": index_sqlite,
            "index, nothing changed": lambda: run([cli, "index"] + folders, again),
            "index, fresh PostgreSQL": index_pg,
            # Right after the fresh run, so it finds that run's rows.
            "index again, PostgreSQL": lambda: run([cli, "index"] + folders, pg),
            "index again, from a list": lambda: run([cli, "index", "--files-from", str(size_list)], again),
            "export --format csv": lambda: run([cli, "export", "--format", "csv", "--files-from", str(size_list),
                                                "-o", str(out / "all.csv")], folder),
            "score --json": lambda: run([cli, "score", "--json", "--files-from", str(size_list)], folder),
            # Every file is refused when its bundle is built (exit 1) and nothing is written.
            "export fhir, damaged list": lambda: run([cli, "export", "--format", "fhir", "--files-from",
                                                      str(damaged_list), "-o", str(out / "none")], folder, 1),
        }
        if size <= MOST_BUNDLED:
            # After the export, so that the copy copies what this round's export wrote.
            steps["export --format fhir"] = export_fhir
            steps["cp -r of the bundles"] = copy_bundles
            # What the copy leaves for the disk, which the export has already written.
            steps["sync after the cp -r"] = lambda: run(["sync"], folder)
        print(f"scale run: {size} files ...", flush=True)
        times, peaks = clinic_scale.time_steps(steps, args.runs)
        results[size] = {name: (statistics.median(times[name]), peaks[name]) for name in steps}
        shutil.rmtree(folder, ignore_errors=True)

    commands = list(results[sizes[0]])

    def row(size, name):
        return results[size].get(name)
    print(f"\nKESTO at scale: medians of {args.runs} interleaved runs at each size")
    print(f"  {'':26s}" + "".join(f"{size:>33d}" for size in sizes))
    print(f"  {'':26s}" + "".join(f"{'s':>11s}{'x cat':>9s}{'peak MiB':>13s}" for _ in sizes))
    for name in commands:
        line = f"  {name:26s}"
        for size in sizes:
            if row(size, name) is None:
                line += f"{'-':>11s}{'':9s}{'':13s}"
                continue
            seconds, peak = row(size, name)
            line += f"{seconds:11.2f}{seconds / results[size]['cat'][0]:9.2f}{peak:13.1f}"
        print(line)
    print("\nGrowth of the cost per file from one size to the next:")
    growth = {}
    for name in commands:
        steps_ = []  # (small, large, growth)
        for small, large in zip(sizes, sizes[1:]):
            if row(small, name) is None or row(large, name) is None:
                continue
            per_small = results[small][name][0] / small
            per_large = results[large][name][0] / large
            steps_.append((small, large, per_large / per_small))
        growth[name] = [g for _, _, g in steps_]
        print(f"  {name:26s}" + "".join(f"  {small}->{large}: {g:.2f}x" for small, large, g in steps_))

    # The ratios where a run is long enough to show them (at a few thousand files start-up dominates).
    goals = []
    for size in [size for size in sizes if size >= 100_000] or sizes[-1:]:
        r = results[size]
        cat = r["cat"][0]
        goals += [
            (f"index, fresh SQLite / cat at {size}", r["index, fresh SQLite"][0] / cat, 4.0, "x"),
            (f"index, nothing changed / find at {size}", r["index, nothing changed"][0]
             / r["find (list and stat)"][0], 1.0, "x"),
            (f"index, PostgreSQL / SQLite at {size}", r["index, fresh PostgreSQL"][0] / r["index, fresh SQLite"][0],
             1.5, "x"),
            (f"index peak memory at {size}", r["index, fresh SQLite"][1], 100.0, " MiB"),
            (f"index into PostgreSQL peak memory at {size}", r["index, fresh PostgreSQL"][1], 100.0, " MiB"),
            (f"index --files-from peak memory at {size}", r["index again, from a list"][1], 100.0, " MiB"),
            (f"export --format csv peak memory at {size}", r["export --format csv"][1], 100.0, " MiB"),
            (f"export fhir, damaged list peak memory at {size}", r["export fhir, damaged list"][1], 100.0, " MiB"),
        ]
    bundled = [size for size in sizes if "export --format fhir" in results[size]]
    if bundled:
        r = results[bundled[-1]]
        goals.append((f"export --format fhir / cp -r at {bundled[-1]}",
                      r["export --format fhir"][0] / r["cp -r of the bundles"][0], 3.0, "x"))
        print(f"\nexport --format fhir / (cp -r + sync) at {bundled[-1]}: "
              f"{r['export --format fhir'][0] / (r['cp -r of the bundles'][0] + r['sync after the cp -r'][0]):.2f}x"
              " (the export's bundles are on the disk when it ends, the copy's only after the sync)")
    for name in ("index, fresh SQLite", "index, nothing changed", "index, fresh PostgreSQL"):
        goals.append((f"{name}: largest growth per file", max(growth[name]), 1.2, "x"))
    print("\nGoals (measured / goal):")
    for label, measured, goal, unit in goals:
        met = measured < goal if unit == " MiB" else measured <= goal
        print(f"  {label:48s} {f'{measured:.2f}{unit}':>12s} / {f'{goal:.1f}{unit}':<10s} "
              f"{'met' if met else 'NOT met'}")


if __name__ == "__main__":
    main()
