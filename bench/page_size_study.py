#!/usr/bin/env python3
"""Does the sweep's answer for a page size agree with a real database's?

Builds five SQLite databases of the same rows (one table: an integer key and
a payload of 150..250 bytes) at page_size 4k, 8k, 16k, 32k and 64k, and
measures, per page size, in one interleaved schedule:

- the database: cold point lookups (the first 2,000 after the page cache is
  dropped, and 20,000, where pages come round again), warm point lookups
  (20,000, the file resident) and a cold full scan;
- the program, through `zuzuzavev-sweep run --latency`, on a test file of the
  database's size: cold random reads (`-r -ran`) and cold sequential reads
  (`-r`), giving MB/s, requests per second (bytes / page size / elapsed) and
  the median request time (p50).

Every trial shuffles the page sizes; at each page size the database's
workloads and the program's runs alternate, their order rotated from trial to
trial, so that the machine's drift falls on all alike. Then, per database
workload, the Spearman rank correlation of the program's MB/s, requests per
second and 1/p50 with the database's speed across page sizes, the page size
each would pick, and the database's speed at that pick over its best.

Keeps every measurement in bench/results/page_size_study.csv, prints the
tables and rewrites the "A database's page size" section of bench/README.md
(--report-only: the same from the kept numbers, without measuring).

Usage (from the repository, as root for dropping the page cache):
  python3 bench/page_size_study.py [--rows 2000000] [--trials 12] [--build build/default]
Needs: Python's sqlite3 module and a built zuzuzavev-sweep and zuzuzavev.
"""
import argparse
import csv
import os
import platform
import random
import sqlite3
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
WORK = os.path.join(ROOT, "build", "bench-db")
RESULTS = os.path.join(BENCH, "results", "page_size_study.csv")
PAGE_SIZES = [4096, 8192, 16384, 32768, 65536]
KEY_STRIDE = 3  # keys 1, 4, 7, ...: a lookup names a row that exists
COLD_FEW, COLD_MANY, WARM = 2000, 20000, 20000
GENERATOR_POSITIONS = 32768  # the program's random pages come from a 15-bit draw

# Database workloads: name, what its speed counts, and the program's workload
# it is set against (point lookups against random reads, a scan against a
# sequential read).
DB_WORKLOADS = [
    ("cold lookups 2k", "lookups/s", "random-read"),
    ("cold lookups 20k", "lookups/s", "random-read"),
    ("warm lookups 20k", "lookups/s", "random-read"),
    ("cold scan", "rows/s", "read"),
]
DB_TITLES = {
    "cold lookups 2k": f"cold point lookups, first {COLD_FEW:,}",
    "cold lookups 20k": f"cold point lookups, {COLD_MANY:,} (pages come round again)",
    "warm lookups 20k": f"warm point lookups, {WARM:,}",
    "cold scan": "cold full scan",
}
PROGRAM_WORKLOADS = ["random-read", "read"]
PROGRAM_TITLES = {"random-read": "random reads (`-r -ran`)", "read": "sequential reads (`-r`)"}
FIELDS = ["trial", "step", "page_size", "measurement", "count", "seconds", "speed", "mb_per_s",
          "requests_per_s", "p50_us", "cold_by", "file_bytes"]


def kib(page):
    return f"{page // 1024}k"


def database_path(page):
    return os.path.join(WORK, f"db-{kib(page)}.sqlite")


def build_database(path, page, rows):
    """One table of `rows` rows, the same rows (one seed) at every page size,
    inserted in key order as a bulk load would."""
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute(f"PRAGMA page_size = {page}")
    db.execute("PRAGMA journal_mode = OFF")
    db.execute("PRAGMA synchronous = OFF")
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, payload BLOB NOT NULL)")
    rng = random.Random(1)
    db.executemany("INSERT INTO t VALUES (?, ?)",
                   ((i * KEY_STRIDE + 1, rng.randbytes(150 + rng.randrange(101))) for i in range(rows)))
    db.commit()
    (actual,) = db.execute("PRAGMA page_size").fetchone()
    db.close()
    if actual != page:
        sys.exit(f"{path}: SQLite made pages of {actual} bytes, not {page}; this SQLite cannot build the study")


def drop_cache(path):
    """Makes the database's pages leave the page cache: the whole cache when
    root may drop it, else this file's pages (posix_fadvise). Returns how."""
    os.sync()
    try:
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return "drop_caches"
    except OSError:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
        return "fadvise"


def make_resident(path):
    with open(path, "rb") as f:
        while f.read(1 << 20):
            pass


def lookups(path, keys):
    """Seconds for one fresh connection (SQLite's default cache) to fetch
    every key's payload, one query at a time."""
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    query = "SELECT payload FROM t WHERE id = ?"
    start = time.perf_counter()
    for key in keys:
        if db.execute(query, (key,)).fetchone() is None:
            sys.exit(f"{path}: key {key} missing; remove {WORK} and build the databases again")
    seconds = time.perf_counter() - start
    db.close()
    return seconds


def scan(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    start = time.perf_counter()
    (count, _) = db.execute("SELECT count(*), sum(length(payload)) FROM t").fetchone()
    seconds = time.perf_counter() - start
    db.close()
    return count, seconds


def run_database(name, page, keys):
    """One database workload: its row of raw numbers."""
    path = database_path(page)
    cold_by = ""
    if name == "warm lookups 20k":
        make_resident(path)
        seconds = lookups(path, keys["warm"])
        count = len(keys["warm"])
    elif name == "cold scan":
        cold_by = drop_cache(path)
        count, seconds = scan(path)
    else:
        cold_by = drop_cache(path)
        chosen = keys["few"] if name == "cold lookups 2k" else keys["many"]
        seconds = lookups(path, chosen)
        count = len(chosen)
    return {"count": count, "seconds": seconds, "speed": count / seconds, "cold_by": cold_by,
            "file_bytes": os.path.getsize(path)}


def run_program(sweep, workload, page, test_file, file_size):
    """One cold run of the program through the sweep: MB/s, requests per
    second and the median request time."""
    out = os.path.join(WORK, "run.csv")
    if os.path.exists(out):
        os.remove(out)
    command = [sweep, "run", test_file, "--workload", workload, "--pagesize", str(page), "--filesize",
               str(file_size), "--cache", "cold", "--runs", "1", "--warmup", "0", "--latency", "--keep-file",
               "--quiet", "--csv", out]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)}: status {done.returncode}\n{done.stdout}")
    with open(out) as f:
        (row,) = [r for r in csv.DictReader(f) if r["kind"] == "measured"]
    os.remove(out)
    if row["status"] != "ok":
        sys.exit(f"{workload} at {kib(page)}: the run failed: {row['error']}")
    seconds = float(row["elapsed_s"])
    requests = int(row["file_size"]) // page
    return {"count": requests, "seconds": seconds, "speed": requests / seconds, "mb_per_s": float(row["mb_per_s"]),
            "requests_per_s": requests / seconds, "p50_us": float(row["p50_us"]), "cold_by": "sweep",
            "file_bytes": int(row["file_size"])}


def schedule(trial):
    """This trial's steps: the page sizes shuffled, and at each the database's
    workloads and the program's runs alternating, their order rotated."""
    rng = random.Random(1000 + trial)
    pages = PAGE_SIZES[:]
    rng.shuffle(pages)
    database = [name for name, _, _ in DB_WORKLOADS]
    database = database[trial % len(database):] + database[:trial % len(database)]
    program = PROGRAM_WORKLOADS[trial % 2:] + PROGRAM_WORKLOADS[:trial % 2]
    steps = []
    for page in pages:
        order = []
        for i, name in enumerate(database):
            order.append(("db", name))
            if i < len(program):
                order.append(("program", program[i]))
        if trial % 2:
            order.reverse()
        steps += [(page, kind, name) for kind, name in order]
    return steps


def measure(options, sweep, test_file, file_size, rows):
    records = []
    started = time.monotonic()
    for trial in range(1, options.trials + 1):
        rng = random.Random(trial)
        keys = {"few": [rng.randrange(rows) * KEY_STRIDE + 1 for _ in range(COLD_FEW)],
                "many": [rng.randrange(rows) * KEY_STRIDE + 1 for _ in range(COLD_MANY)],
                "warm": [rng.randrange(rows) * KEY_STRIDE + 1 for _ in range(WARM)]}
        for step, (page, kind, name) in enumerate(schedule(trial), 1):
            if kind == "db":
                row = run_database(name, page, keys)
                measurement = name
            else:
                row = run_program(sweep, name, page, test_file, file_size)
                measurement = f"program {name}"
            row.update({"trial": trial, "step": step, "page_size": page, "measurement": measurement})
            records.append(row)
        print(f"trial {trial}/{options.trials}: {time.monotonic() - started:.0f} s", file=sys.stderr, flush=True)
    return records


def write_results(records):
    os.makedirs(os.path.dirname(RESULTS), exist_ok=True)
    temporary = RESULTS + ".tmp"
    with open(temporary, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=FIELDS, extrasaction="ignore")
        writer.writeheader()
        for r in records:
            writer.writerow({k: (f"{v:.6g}" if isinstance(v, float) else v) for k, v in r.items()})
    os.replace(temporary, RESULTS)


def read_results():
    with open(RESULTS) as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        for k in ("trial", "page_size", "count", "file_bytes"):
            r[k] = int(r[k])
        for k in ("seconds", "speed", "mb_per_s", "requests_per_s", "p50_us"):
            r[k] = float(r[k]) if r[k] else None
    return rows


def re_read_share(pages):
    """The expected share of a random read's requests (one per page of the
    file) that land on a page the run has read already: the program draws
    from a fixed number of positions spread over the file."""
    positions = min(pages, GENERATOR_POSITIONS)
    distinct = positions * (1 - (1 - 1 / positions) ** pages)
    return 1 - distinct / pages


def ranks(values):
    """Ranks from 1, ties given the mean of the ranks they span."""
    order = sorted(range(len(values)), key=lambda i: values[i])
    result = [0.0] * len(values)
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
            j += 1
        for k in range(i, j + 1):
            result[order[k]] = (i + j) / 2 + 1
        i = j + 1
    return result


def spearman(xs, ys):
    rx, ry = ranks(xs), ranks(ys)
    mx, my = statistics.mean(rx), statistics.mean(ry)
    sxy = sum((a - mx) * (b - my) for a, b in zip(rx, ry))
    sxx = sum((a - mx) ** 2 for a in rx)
    syy = sum((b - my) ** 2 for b in ry)
    return sxy / (sxx * syy) ** 0.5 if sxx and syy else float("nan")


def medians(rows, measurement, field, trials=None):
    """Per page size, the median of the trials (all, or the list given, which
    may repeat a trial)."""
    values = {(r["trial"], r["page_size"]): r[field] for r in rows if r["measurement"] == measurement}
    if trials is None:
        trials = sorted({t for t, _ in values})
    return {page: statistics.median(values[(t, page)] for t in trials) for page in PAGE_SIZES}


def comparison(rows, name, against, field, trials=None):
    """The database's speed and the program's measure (1/p50 for p50) per
    page size, over the trials given."""
    speed = medians(rows, name, "speed", trials)
    values = medians(rows, f"program {against}", field, trials)
    if field == "p50_us":
        values = {p: 1 / v for p, v in values.items()}
    return speed, values


def resampled(rows, name, against, fields, count=2000):
    """Resampling the trials (each trial's runs together, as they were
    measured side by side): how often the database's best page stays best,
    and each measure's 5th..95th percentile of the rank correlation."""
    trials = sorted({r["trial"] for r in rows})
    rng = random.Random(25)
    best = None
    stays, rhos = 0, {f: [] for f in fields}
    for i in range(count + 1):
        chosen = trials if i == 0 else [rng.choice(trials) for _ in trials]
        for field in fields:
            speed, values = comparison(rows, name, against, field, chosen)
            rhos[field].append(spearman([values[p] for p in PAGE_SIZES], [speed[p] for p in PAGE_SIZES]))
        top = max(speed, key=speed.get)
        if i == 0:
            best = top
        else:
            stays += top == best
    bounds = {}
    for field, values in rhos.items():
        ordered = sorted(v for v in values[1:] if v == v)
        bounds[field] = (ordered[int(0.05 * len(ordered))], ordered[int(0.95 * len(ordered)) - 1])
    return stays / count, bounds


def spread(rows, measurement, field):
    """The median over page sizes of the coefficient of variation of the trials."""
    cvs = []
    for page in PAGE_SIZES:
        values = [r[field] for r in rows if r["measurement"] == measurement and r["page_size"] == page]
        if len(values) > 1:
            cvs.append(statistics.stdev(values) / statistics.mean(values))
    return statistics.median(cvs) if cvs else float("nan")


def trial_picks(rows, measurement, field, best=max):
    """How many trials' own pick agrees with the pick of the medians."""
    trials = sorted({r["trial"] for r in rows})
    picks = []
    for t in trials:
        values = {r["page_size"]: r[field] for r in rows if r["measurement"] == measurement and r["trial"] == t}
        picks.append(best(values, key=values.get))
    return picks


def file_system(path):
    """The type and device of the mount that holds path."""
    path = os.path.realpath(path)
    best = ("", "?", "?")
    with open("/proc/mounts") as f:
        for line in f:
            device, point, kind = line.split()[:3]
            inside = path == point or path.startswith(point.rstrip("/") + "/")
            if inside and len(point) >= len(best[0]):
                best = (point, kind, device)
    return f"{best[1]} on {best[2]}"


def machine_line(rows):
    with open("/proc/meminfo") as f:
        memory = int(f.readline().split()[1]) / (1 << 20)
    filesystem = file_system(WORK)
    cold = sorted({r["cold_by"] for r in rows if r["cold_by"] and r["cold_by"] != "sweep"})
    table_rows = max(r["count"] for r in rows if r["measurement"] == "cold scan")
    trials = len({r["trial"] for r in rows})
    return (f"Machine: {os.cpu_count()} cores, {memory:.0f} GiB, Linux {platform.release()}, {filesystem} (a "
            f"virtual disk); SQLite {sqlite3.sqlite_version} (Python's module, its default cache of 2 MiB a "
            f"connection, no mmap). {table_rows:,} rows, {trials} trials. Cold database runs after "
            f"{' / '.join(cold)}; the program's cold runs after the sweep's own eviction of the test file.")


def report(rows, wall=None):
    sizes = {p: max(r["file_bytes"] for r in rows if r["page_size"] == p and r["measurement"] == "cold scan")
             for p in PAGE_SIZES}
    file_size = max(r["file_bytes"] for r in rows if r["measurement"].startswith("program"))
    took = f" Whole study {wall / 60:.0f} min." if wall is not None else ""
    lines = [machine_line(rows), "",
             "Database files: " + ", ".join(f"{kib(p)} {sizes[p] / (1 << 20):.0f} MiB ({sizes[p] // p:,} pages)"
                                             for p in PAGE_SIZES)
             + f"; the program's test file {file_size / (1 << 20):.0f} MiB.{took}", "",
             "Medians over the trials (the spread: median coefficient of variation of a page size's trials):", "",
             "| page | " + " | ".join(f"{DB_TITLES[n]} ({unit})" for n, unit, _ in DB_WORKLOADS)
             + " | " + " | ".join(f"{PROGRAM_TITLES[w]}: MB/s, requests/s, p50 µs" for w in PROGRAM_WORKLOADS)
             + " |",
             "|---|" + "---|" * (len(DB_WORKLOADS) + len(PROGRAM_WORKLOADS))]
    db_medians = {n: medians(rows, n, "speed") for n, _, _ in DB_WORKLOADS}
    program = {w: {f: medians(rows, f"program {w}", f) for f in ("mb_per_s", "requests_per_s", "p50_us")}
               for w in PROGRAM_WORKLOADS}
    for page in PAGE_SIZES:
        cells = [f"{db_medians[n][page]:,.0f}" for n, _, _ in DB_WORKLOADS]
        cells += [f"{program[w]['mb_per_s'][page]:.0f}, {program[w]['requests_per_s'][page]:,.0f}, "
                  f"{program[w]['p50_us'][page]:.1f}" for w in PROGRAM_WORKLOADS]
        lines.append(f"| {kib(page)} | " + " | ".join(cells) + " |")
    lines.append("| spread | " + " | ".join(f"{spread(rows, n, 'speed') * 100:.0f} %" for n, _, _ in DB_WORKLOADS)
                 + " | " + " | ".join(f"{spread(rows, f'program {w}', 'mb_per_s') * 100:.0f} % (MB/s, requests/s), "
                                      f"{spread(rows, f'program {w}', 'p50_us') * 100:.0f} % (p50)"
                                      for w in PROGRAM_WORKLOADS) + " |")
    lines += ["", "Share of the program's random reads that re-read a page already read in the run (expected "
              f"from its {GENERATOR_POSITIONS:,} positions and the file's pages): "
              + ", ".join(f"{kib(p)} {re_read_share(file_size // p) * 100:.0f} %" for p in PAGE_SIZES) + "."]
    lines += ["", "Per database workload, against the program's workload beside it: the database's best page "
              "(how often it stays best when the trials are resampled, and how often each page was a trial's own "
              "best), then for each of the program's measures its rank correlation with the database's speed "
              "across the five page sizes (Spearman ρ, in brackets its 5th..95th percentile over the resampled "
              "trials), the page it would pick, and the database's speed at that pick over its best:", "",
              "| database workload | against | its best page: stays best (each trial's own best) | MB/s: ρ, pick, cost | requests/s: ρ, pick, cost "
              "| 1/p50: ρ, pick, cost |", "|---|---|---|---|---|---|"]
    fields = ("mb_per_s", "requests_per_s", "p50_us")
    agree = {field: 0 for field in fields}
    for name, _, against in DB_WORKLOADS:
        stays, bounds = resampled(rows, name, against, fields)
        own = trial_picks(rows, name, "speed")
        cells = []
        for field in fields:
            speed, values = comparison(rows, name, against, field)
            best = max(speed, key=speed.get)
            rho = spearman([values[p] for p in PAGE_SIZES], [speed[p] for p in PAGE_SIZES])
            pick = max(values, key=values.get)
            agree[field] += pick == best
            low, high = bounds[field]
            cells.append(f"{rho:+.1f} ({low:+.1f}..{high:+.1f}), {kib(pick)}, {speed[pick] / speed[best]:.2f}")
        own_text = ", ".join(f"{kib(p)} {own.count(p)}" for p in PAGE_SIZES if own.count(p))
        lines.append(f"| {DB_TITLES[name]} | {PROGRAM_TITLES[against]} | {kib(best)}: {stays * 100:.0f} % "
                     f"({own_text}) | " + " | ".join(cells) + " |")
    lines += ["", f"Picked the database's best page: MB/s in {agree['mb_per_s']} of {len(DB_WORKLOADS)} "
              f"workloads, requests per second in {agree['requests_per_s']}, 1/p50 in {agree['p50_us']}."]
    return "\n".join(lines) + "\n"


def measure_all(options, sweep):
    """Builds the databases, measures, keeps the raw numbers; returns them
    and the study's seconds."""
    os.makedirs(WORK, exist_ok=True)
    started = time.monotonic()
    for page in PAGE_SIZES:
        build_database(database_path(page), page, options.rows)
        print(f"built {kib(page)}: {time.monotonic() - started:.0f} s", file=sys.stderr, flush=True)
    largest = max(PAGE_SIZES)
    # A whole number of the largest page, as big as the largest database.
    file_size = -(-max(os.path.getsize(database_path(p)) for p in PAGE_SIZES) // largest) * largest
    test_file = os.path.join(WORK, "test.dat")
    if os.path.exists(test_file):
        os.remove(test_file)
    write_results(measure(options, sweep, test_file, file_size, options.rows))
    if not options.keep:
        for path in [test_file] + [database_path(p) for p in PAGE_SIZES]:
            os.remove(path)
    return read_results(), time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rows", type=int, default=2000000)
    parser.add_argument("--trials", type=int, default=12)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"),
                        help="the build folder holding zuzuzavev-sweep and zuzuzavev")
    parser.add_argument("--report-only", action="store_true",
                        help="make the tables from bench/results/page_size_study.csv without measuring")
    parser.add_argument("--keep", action="store_true", help=f"keep the databases and the test file in {WORK}")
    options = parser.parse_args()
    sweep = os.path.join(options.build, "zuzuzavev-sweep")
    if not options.report_only and not os.access(sweep, os.X_OK):
        sys.exit(f"{sweep}: not found; build it (cmake --build --preset default) or give --build DIR")

    if options.report_only:
        text = report(read_results())
    else:
        text = report(*measure_all(options, sweep))
    print(text)

    readme = os.path.join(BENCH, "README.md")
    with open(readme) as f:
        content = f.read()
    begin, end = "<!-- page size study begin -->\n", "<!-- page size study end -->\n"
    if begin in content and end in content:
        content = content[:content.index(begin) + len(begin)] + text + content[content.index(end):]
        with open(readme + ".tmp", "w") as f:
            f.write(content)
        os.replace(readme + ".tmp", readme)


if __name__ == "__main__":
    main()
