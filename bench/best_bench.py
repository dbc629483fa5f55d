#!/usr/bin/env python3
"""The search of `zuzuzavev-sweep best` against full grids of `run`.

On one test file on the real disk, unbuffered scatter reads over a grid of
page sizes 4k..256k x pages per request 1..512 (70 points): `best` five
times (seeds 1 to 5) with its defaults, and the full grid three times
(`run`, 5 measured runs a point, no warm-up), interleaved so that drift
falls on both (grid, best, best, grid, best, best, grid, best). The
reference is every successful run of all eight sweeps pooled point by
point. Prints, and writes into the "Search" section of bench/README.md:
each answer's median in the reference against the reference's best, and
its time against one grid's. Keeps the first grid's CSV in
bench/best_grid.csv and its chart (with the heat map) in bench/best_grid.svg.

Usage (from the repository): python3 bench/best_bench.py [--filesize 128m]
Needs: a built build/default/zuzuzavev-sweep and zuzuzavev.
"""
import argparse
import csv
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
SWEEP = os.path.join(ROOT, "build", "default", "zuzuzavev-sweep")
WORK = os.path.join(ROOT, "build", "bench-best")
GRID = ["--workload", "scatter", "--pagesize", "4k..256k", "--numpages", "1..512"]
TOLERANCE = 0.03


def run(arguments):
    """Runs the sweep; returns its standard output and the wall-clock seconds."""
    start = time.monotonic()
    done = subprocess.run([SWEEP] + arguments, stdout=subprocess.PIPE, text=True, check=False)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(arguments)}: status {done.returncode}\n{done.stdout}")
    return done.stdout, seconds


def key(row):
    return (int(row["page_size"]), int(row["pages_per_request"]))


def label(point):
    page, pages = point
    return f"{page // 1024}k x {pages}"


def ok_rows(path):
    with open(path) as f:
        return [r for r in csv.DictReader(f) if r["kind"] == "measured" and r["status"] == "ok"]


def medians_of(rows):
    samples = {}
    for r in rows:
        samples.setdefault(key(r), []).append(float(r["mb_per_s"]))
    return samples, {point: statistics.median(values) for point, values in samples.items()}


def measure(common):
    """The eight sweeps in their order: each grid's rows and time, each
    search's JSON, rows, time and output."""
    grids, searches = [], []
    order = ["grid 1", "best 1", "best 2", "grid 2", "best 3", "best 4", "grid 3", "best 5"]
    for step in order:
        kind, seed = step.split()
        path = os.path.join(WORK, f"{kind}-{seed}.csv")
        if os.path.exists(path):
            os.remove(path)
        if kind == "grid":
            out, seconds = run(["run"] + common + ["--runs", "5", "--warmup", "0", "--seed", seed, "--csv", path])
            grids.append({"seed": seed, "seconds": seconds, "rows": ok_rows(path), "csv": path})
        else:
            json_path = os.path.join(WORK, f"best-{seed}.json")
            out, seconds = run(["best"] + common + ["--seed", seed, "--json", json_path, "--csv", path])
            with open(json_path) as f:
                searches.append({"seed": seed, "seconds": seconds, "json": json.load(f), "output": out,
                                 "rows": ok_rows(path)})
        print(f"{step}: {seconds:.1f} s", file=sys.stderr, flush=True)
    return grids, searches


def answer_text(search):
    winner = search["json"]["winner"]
    point = (winner["page_size"], winner["pages_per_request"])
    if winner.get("decided", True):
        return point, label(point)
    return point, f"undecided among {len(winner['undecided_among'])} (best median {label(point)})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--filesize", default="128m")
    options = parser.parse_args()
    os.makedirs(WORK, exist_ok=True)
    test_file = os.path.join(WORK, "test.dat")
    if os.path.exists(test_file):
        os.remove(test_file)
    common = [test_file, "--filesize", options.filesize, "--quiet", "--keep-file"] + GRID
    grids, searches = measure(common)
    os.remove(test_file)
    shutil.copyfile(grids[0]["csv"], os.path.join(BENCH, "best_grid.csv"))
    run(["chart", os.path.join(BENCH, "best_grid.csv"), "-o", os.path.join(BENCH, "best_grid.svg")])

    all_rows = [r for sweep in grids + searches for r in sweep["rows"]]
    pooled, reference = medians_of(all_rows)
    top = max(reference, key=reference.get)
    grid_seconds = statistics.mean(g["seconds"] for g in grids)

    def of_reference(point):
        return reference[point] / reference[top]

    lines = [f"Machine: {os.cpu_count()} cores, Linux {platform.release()}; test file {options.filesize} under "
             f"{os.path.relpath(WORK, ROOT)}/ (the disk, not tmpfs). Grid: unbuffered scatter read (`-r -sgio`), "
             f"page size 4k..256k x pages 1..512 = {len(reference)} points. `best` with its defaults (1 initial "
             f"run, 95 % confidence, 3 % tolerance, at most 3 runs per point). Reference: every successful run of "
             f"the eight sweeps pooled point by point ({len(all_rows)} runs); its best point is {label(top)} at "
             f"{reference[top]:.0f} MB/s over {len(pooled[top])} runs.", "",
             "| sweep | runs | wall time | against one grid's time | answer | its median in the reference "
             "against the reference's best |", "|---|---|---|---|---|---|"]
    grid_ratios = []
    for g in grids:
        _, medians = medians_of(g["rows"])
        pick = max(medians, key=medians.get)
        grid_ratios.append(of_reference(pick))
        lines.append(f"| grid `--seed {g['seed']}` (5 a point) | {len(g['rows'])} | {g['seconds']:.1f} s | "
                     f"{g['seconds'] / grid_seconds * 100:.0f} % | {label(pick)} | {of_reference(pick):.3f} |")
    search_ratios, shares = [], []
    for s in searches:
        point, text = answer_text(s)
        search_ratios.append(of_reference(point))
        shares.append(s["seconds"] / grid_seconds)
        lines.append(f"| `best --seed {s['seed']}` ({s['json']['search']['stop_reason']}) | "
                     f"{s['json']['search']['runs_spent']} | {s['seconds']:.1f} s | {shares[-1] * 100:.0f} % | "
                     f"{text} | {search_ratios[-1]:.3f} |")
    spreads = [statistics.stdev(v) / statistics.mean(v) for v in medians_of(grids[0]["rows"])[0].values() if len(v) > 1]
    lines += ["", "Goals: every answer at least 0.90 of the reference's best: "
              f"{'met' if min(search_ratios) >= 0.90 else 'not met'} (lowest {min(search_ratios):.3f}); the "
              f"searches' median ({statistics.median(search_ratios):.3f}) at least the 5-run grids' median pick "
              f"({statistics.median(grid_ratios):.3f}): "
              f"{'met' if statistics.median(search_ratios) >= statistics.median(grid_ratios) else 'not met'}; each "
              f"search in at most half of one grid's time: "
              f"{'met' if max(shares) <= 0.5 else 'not met'} (at most {max(shares) * 100:.0f} %).", "",
              f"The first grid's runs vary by {statistics.median(spreads) * 100:.0f} % (median coefficient of "
              f"variation of its points); the noise `best` measured: "
              + ", ".join(f"{(2.718281828459045 ** s['json']['search']['noise_log_sd'] - 1) * 100:.0f} %"
                          for s in searches if s["json"]["search"]["noise_log_sd"] is not None) + ".", "",
              "The reference's medians (MB/s), page size down, pages per request across:", ""]
    pages = sorted({p for _, p in reference})
    sizes = sorted({s for s, _ in reference})
    lines.append("| page | " + " | ".join(str(p) for p in pages) + " |")
    lines.append("|---|" + "---|" * len(pages))
    for size in sizes:
        cells = []
        for p in pages:
            value = reference.get((size, p))
            text = "" if value is None else f"{value:.0f}"
            cells.append(f"**{text}**" if (size, p) == top else text)
        lines.append(f"| {size // 1024}k | " + " | ".join(cells) + " |")
    lines += ["", "`best --seed 1` printed:", "", "```"]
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
