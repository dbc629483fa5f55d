#!/usr/bin/env python3
"""The search of `zuzuzavev-sweep best` against the full grid of `run`.

On one test file on the real disk, unbuffered scatter reads over a grid of
page sizes x pages per request: `best` three times (seeds 1, 2, 3) and the
full grid once (`run`, 5 measured runs a point, no warm-up), in the order
best, grid, best, best. Prints, and writes into the "Search" section of
bench/README.md: the runs and the time each spent, and where each winner of
`best` stands in the full grid (its median there against the grid's best,
and whether it is within the tolerance). Keeps the grid's CSV in
bench/best_grid.csv and its chart (with the heat map) in bench/best_grid.svg.

Usage (from the repository): python3 bench/best_bench.py [--filesize 64m]
Needs: a built build/default/zuzuzavev-sweep and zuzuzavev.
"""
import argparse
import csv
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
SWEEP = os.path.join(ROOT, "build", "default", "zuzuzavev-sweep")
WORK = os.path.join(ROOT, "build", "bench-best")
GRID = ["--workload", "scatter", "--pagesize", "4k..256k", "--numpages", "1..32"]
TOLERANCE = 0.03


def run(arguments):
    """Runs the sweep; returns its standard output and the wall-clock seconds."""
    start = time.monotonic()
    done = subprocess.run([SWEEP] + arguments, stdout=subprocess.PIPE, text=True, check=False)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(arguments)}: status {done.returncode}\n{done.stdout}")
    return done.stdout, seconds


def rank_p(a, b):
    """One-sided exact Mann-Whitney p-value that the runs of a are faster than those of b."""
    import itertools
    pooled = sorted(a + b)
    observed = sum(1 for x in a for y in b if x > y) + 0.5 * sum(1 for x in a for y in b if x == y)
    count = extreme = 0
    for chosen in itertools.combinations(range(len(pooled)), len(a)):
        first = [pooled[i] for i in chosen]
        rest = [pooled[i] for i in range(len(pooled)) if i not in chosen]
        u = sum(1 for x in first for y in rest if x > y) + 0.5 * sum(1 for x in first for y in rest if x == y)
        count += 1
        extreme += u >= observed
    return extreme / count


def key(row):
    return (int(row["page_size"]), int(row["pages_per_request"]))


def label(point):
    page, pages = point
    return f"{page // 1024}k x {pages}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--filesize", default="64m")
    options = parser.parse_args()
    os.makedirs(WORK, exist_ok=True)
    test_file = os.path.join(WORK, "test.dat")
    if os.path.exists(test_file):
        os.remove(test_file)
    run(["chart", os.path.join(BENCH, "best_grid.csv"), "-o", os.path.join(BENCH, "best_grid.svg")])
    common = [test_file, "--filesize", options.filesize, "--quiet", "--keep-file"] + GRID

    searches = []
    grid = None
    for step in ["best 1", "grid", "best 2", "best 3"]:
        if step == "grid":
            out, seconds = run(["run"] + common + ["--runs", "5", "--warmup", "0", "--seed", "1",
                                                   "--csv", os.path.join(BENCH, "best_grid.csv")])
            grid = {"seconds": seconds}
        else:
            seed = step.split()[1]
            json_path = os.path.join(WORK, f"best-{seed}.json")
            out, seconds = run(["best"] + common + ["--seed", seed, "--json", json_path,
                                                    "--csv", os.path.join(WORK, f"best-{seed}.csv")])
            with open(json_path) as f:
                searches.append({"seed": seed, "seconds": seconds, "json": json.load(f), "output": out})
        print(f"{step}: {seconds:.1f} s", file=sys.stderr)
    os.remove(test_file)

    with open(os.path.join(BENCH, "best_grid.csv")) as f:
        rows = [r for r in csv.DictReader(f) if r["kind"] == "measured" and r["status"] == "ok"]
    samples = {}
    for r in rows:
        samples.setdefault(key(r), []).append(float(r["mb_per_s"]))
    medians = {point: statistics.median(values) for point, values in samples.items()}
    best_point = max(medians, key=medians.get)
    # The reference: every run of the four sweeps pooled, point by point; the
    # points the searches kept longest have the most runs there.
    pooled = {point: list(values) for point, values in samples.items()}
    for search in searches:
        with open(os.path.join(WORK, f"best-{search['seed']}.csv")) as f:
            for r in csv.DictReader(f):
                if r["status"] == "ok":
                    pooled[key(r)].append(float(r["mb_per_s"]))
    reference = {point: statistics.median(values) for point, values in pooled.items()}
    reference_best = max(reference, key=reference.get)
    grid["runs"] = len(rows)
    grid["run_seconds"] = sum(float(r["elapsed_s"]) for r in rows)

    lines = []
    lines.append(f"Machine: {os.cpu_count()} cores, Linux {platform.release()}; test file {options.filesize} "
                 f"under {os.path.relpath(WORK, ROOT)}/ (the disk, not tmpfs). Grid: unbuffered scatter read "
                 f"(`-r -sgio`), page size 4k..256k x pages 1..32 = {len(medians)} points. `best` with its "
                 f"defaults (1 initial run, 95 % confidence, 3 % tolerance, at most 3 runs per point).")
    lines.append("")
    lines.append("| | runs | wall time | share of the grid's time | answer | its median in the grid | "
                 "against the grid's best | within 3 % | grid's rank test, best point faster (p) | "
                 "against the pooled reference's best |")
    lines.append("|---|---|---|---|---|---|---|---|---|---|")
    lines.append(f"| full grid (`run`, 5 a point) | {grid['runs']} | {grid['seconds']:.1f} s | 100 % | "
                 f"{label(best_point)} | {medians[best_point]:.0f} MB/s | 1.000 | yes | | "
                 f"{reference[best_point] / reference[reference_best]:.3f} |")
    for s in searches:
        winner = s["json"]["winner"]
        point = (winner["page_size"], winner["pages_per_request"])
        ratio = medians[point] / medians[best_point]
        lines.append(f"| `best --seed {s['seed']}` ({s['json']['search']['stop_reason']}) | "
                     f"{s['json']['search']['runs_spent']} | {s['seconds']:.1f} s | "
                     f"{s['seconds'] / grid['seconds'] * 100:.0f} % | {label(point)} | {medians[point]:.0f} MB/s | "
                     f"{ratio:.3f} | {'yes' if ratio * (1 + TOLERANCE) >= 1 else 'no'} | "
                     f"{rank_p(samples[best_point], samples[point]) if point != best_point else 1:.2f} | "
                     f"{reference[point] / reference[reference_best]:.3f} |")
    spreads = [statistics.stdev(v) / statistics.mean(v) for v in samples.values() if len(v) > 1]
    lines.append("")
    lines.append(f"The grid's runs vary by {statistics.median(spreads) * 100:.0f} % (median coefficient of variation "
                 f"of its points); the noise `best` measured: "
                 + ", ".join(f"{(2.718281828459045 ** s['json']['search']['noise_log_sd'] - 1) * 100:.0f} %"
                             for s in searches) + ".")
    lines.append("")
    lines.append(f"The pooled reference: every successful run of the four sweeps, point by point "
                 f"({sum(len(v) for v in pooled.values())} runs); its best point is {label(reference_best)} at "
                 f"{reference[reference_best]:.0f} MB/s over {len(pooled[reference_best])} runs.")
    lines.append("")
    lines.append("The grid's medians (MB/s), page size down, pages per request across:")
    lines.append("")
    pages = sorted({p for _, p in medians})
    sizes = sorted({s for s, _ in medians})
    lines.append("| page | " + " | ".join(str(p) for p in pages) + " |")
    lines.append("|---|" + "---|" * len(pages))
    for size in sizes:
        cells = []
        for p in pages:
            value = medians.get((size, p))
            text = "" if value is None else f"{value:.0f}"
            cells.append(f"**{text}**" if (size, p) == best_point else text)
        lines.append(f"| {size // 1024}k | " + " | ".join(cells) + " |")
    lines.append("")
    lines.append(f"`best --seed 1` printed:")
    lines.append("")
    lines.append("```")
    lines.extend(searches[0]["output"].rstrip("\n").split("\n"))
    lines.append("```")
    text = "\n".join(lines) + "\n"
    print(text)

    readme = os.path.join(BENCH, "README.md")
    with open(readme) as f:
        content = f.read()
    begin, end = "<!-- search begin -->\n", "<!-- search end -->\n"
    if begin in content and end in content:
        content = content[:content.index(begin) + len(begin)] + text + content[content.index(end):]
        with open(readme, "w") as f:
            f.write(content)


if __name__ == "__main__":
    main()
