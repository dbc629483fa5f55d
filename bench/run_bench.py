#!/usr/bin/env python3
"""Benchmarks zuzuzavev against fio and the bare system calls (bench/floor.c).

For every workload the three tools run in turn, in a rotating order, on the
same file and page size; the file is removed before every write run of every
tool. Prints the medians, the spread and the ratios, counts zuzuzavev's own
instructions per request with callgrind, and writes bench/results.json,
bench/chart.svg and the results section of bench/README.md.

With --trace it measures instead what the request trace (ZUZUZAVEV_TRACE)
costs: zuzuzavev with the trace on, with it off, the floor and, with
--before PROGRAM, a build from before the trace, in the same rotation; it
writes bench/trace_results.json and the trace section of bench/README.md.

Usage (from the repository):
  python3 bench/run_bench.py [--runs N] [--quick]
  python3 bench/run_bench.py --trace [--before PROGRAM] [--runs N] [--quick]
Needs: a built build/default/zuzuzavev, gcc, and fio and valgrind but for
--trace.
"""
import argparse
import math
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
PROGRAM = os.path.join(ROOT, "build", "default", "zuzuzavev")
WORK = os.path.join(ROOT, "build", "bench")
FLOOR = os.path.join(WORK, "floor")
MIB = 1 << 20

# name, file size in MiB, page size, pages per request, zuzuzavev options,
# fio options (None: fio has no such pattern), floor mode, writes, fio runs
# the same pattern.
WORKLOADS = [
    ("seq read, cached", 2048, 8192, 1, ["-r"], ["--rw=read", "--invalidate=0"], "read", False, True),
    ("seq read, -unbuffered", 256, 8192, 1, ["-r", "-unbuffered"], ["--rw=read", "--direct=1"], "read-direct",
     False, True),
    ("random read", 1024, 8192, 1, ["-r", "-ran"],
     ["--rw=randread", "--norandommap", "--randrepeat=0", "--invalidate=0"], "randread", False, True),
    ("random read-write", 512, 8192, 1, ["-rw"],
     ["--rw=randrw", "--rwmixread=50", "--norandommap", "--randrepeat=0", "--invalidate=0"], "randrw", False,
     False),
    ("seq write", 1024, 8192, 1, ["-w"], ["--rw=write"], "write", True, True),
    ("seq write, -unbuffered", 256, 8192, 1, ["-w", "-unbuffered"], ["--rw=write", "--direct=1"], "write-direct",
     True, True),
    ("seq write, -writethru", 16, 8192, 1, ["-w", "-writethru"], ["--rw=write", "--sync=dsync"], "write-dsync",
     True, True),
    ("scatter read 64 x 8K", 1024, 8192, 64, ["-r", "-sgio"], ["--rw=read", "--direct=1"], "scatter", False,
     False),
    ("gather write 64 x 8K", 512, 8192, 64, ["-w", "-sgio"], ["--rw=write", "--direct=1"], "gather", True, False),
]


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def file_path(name):
    return os.path.join(WORK, re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-") + ".dat")


def prepare_file(path, size_mib):
    if os.path.exists(path) and os.path.getsize(path) == size_mib * MIB:
        return
    with open(path, "wb") as out:
        chunk = os.urandom(MIB)
        for _ in range(size_mib):
            out.write(chunk)
    # Read it once, so that the cached reads start from a warm cache.
    with open(path, "rb") as source:
        while source.read(16 * MIB):
            pass


def run_zuzuzavev(path, size, page, pages, options, program=PROGRAM, trace=None):
    arguments = [program, path] + options + ["-filesize", str(size), "-pagesize", str(page)]
    if pages > 1:
        arguments += ["-numpages", str(pages)]
    environment = dict(os.environ)
    environment.pop("ZUZUZAVEV_TRACE", None)
    if trace:
        environment["ZUZUZAVEV_TRACE"] = trace
    output = run(arguments, env=environment)
    match = re.search(r"Throughput: ([0-9.]+) MB/Sec\.\s+Elapsed time: ([0-9.]+) Secs", output)
    if not match:
        raise RuntimeError("zuzuzavev: " + output)
    return size / MIB / float(match.group(2))


def run_fio(path, size, page, pages, options, read_write):
    arguments = ["fio", "--name=bench", "--filename=" + path, "--ioengine=psync", "--iodepth=1",
                 "--bs=" + str(page * pages), "--size=" + str(size), "--output-format=json"] + options
    if read_write:
        arguments.append("--io_size=" + str(2 * size))  # one read and one write per page
    result = json.loads(run(arguments))["jobs"][0]
    io_bytes = result["read"]["io_bytes"] + result["write"]["io_bytes"]
    runtime_ms = max(result["read"]["runtime"], result["write"]["runtime"])
    # Pages updated per second for the read-write pattern, bytes otherwise.
    moved = io_bytes / 2 if read_write else io_bytes
    return moved / MIB / (runtime_ms / 1000.0)


def run_floor(path, size, page, pages, mode):
    output = run([FLOOR, mode, path, str(size), str(page), str(pages)])
    moved, seconds = output.split()
    return int(moved) / MIB / float(seconds)


def measure(runs, runners):
    """Runs every workload with each of runners (tool name: function of the
    workload's row and path, giving MB/s) in rotating order; one row of
    medians and spreads per workload."""
    results = []
    tools = list(runners)
    for workload in WORKLOADS:
        name, size_mib, page, pages, options, fio_options, mode, writes, same = workload
        path = file_path(name)
        size = size_mib * MIB
        if not writes:
            prepare_file(path, size_mib)
        samples = {tool: [] for tool in tools}
        # Round 0 warms up and is not counted.
        for round_number in range(runs + 1):
            order = tools[round_number % len(tools):] + tools[:round_number % len(tools)]
            for tool in order:
                if writes and os.path.exists(path):
                    os.remove(path)
                    # Let the file system finish freeing (and discarding) the
                    # old file's blocks before the next run starts.
                    subprocess.run(["sync"], check=True)
                    time.sleep(2)
                # No run pays for the write-back of the one before it.
                subprocess.run(["sync"], check=True)
                value = runners[tool](workload, path)
                if round_number > 0:
                    samples[tool].append(value)
        if writes and os.path.exists(path):
            os.remove(path)
        row = {"workload": name, "file MiB": size_mib, "page": page, "pages per request": pages,
               "fio same pattern": same}
        for tool in tools:
            values = samples[tool]
            row[tool] = {"median": statistics.median(values), "min": min(values), "max": max(values),
                         "samples": values}
        results.append(row)
        print(f"{name:24} " + "  ".join(f"{tool} {row[tool]['median']:10.1f}" for tool in tools) + " MB/s",
              flush=True)
    return results


def measure_tools(runs):
    """zuzuzavev against fio and the floor, with their ratios."""
    size_of = lambda w: w[1] * MIB
    results = measure(runs, {
        "zuzuzavev": lambda w, path: run_zuzuzavev(path, size_of(w), w[2], w[3], w[4]),
        "fio": lambda w, path: run_fio(path, size_of(w), w[2], w[3], w[5], w[6] == "randrw"),
        "floor": lambda w, path: run_floor(path, size_of(w), w[2], w[3], w[6]),
    })
    for row in results:
        row["zuzuzavev/fio"] = row["zuzuzavev"]["median"] / row["fio"]["median"]
        row["zuzuzavev/floor"] = row["zuzuzavev"]["median"] / row["floor"]["median"]
    return results


def measure_trace(runs, before):
    """zuzuzavev with the trace on and off, against the floor and, when
    given, a build from before the trace."""
    size_of = lambda w: w[1] * MIB
    trace_file = os.path.join(WORK, "trace.json")
    runners = {}
    if before:
        runners["before"] = lambda w, path: run_zuzuzavev(path, size_of(w), w[2], w[3], w[4], program=before)
    runners["trace off"] = lambda w, path: run_zuzuzavev(path, size_of(w), w[2], w[3], w[4])
    runners["trace on"] = lambda w, path: run_zuzuzavev(path, size_of(w), w[2], w[3], w[4], trace=trace_file)
    runners["floor"] = lambda w, path: run_floor(path, size_of(w), w[2], w[3], w[6])
    results = measure(runs, runners)
    for row in results:
        row["on/off"] = row["trace on"]["median"] / row["trace off"]["median"]
        row["off/floor"] = row["trace off"]["median"] / row["floor"]["median"]
        if before:
            row["off/before"] = row["trace off"]["median"] / row["before"]["median"]
    if os.path.exists(trace_file):
        os.remove(trace_file)
    return results


def trace_markdown(results, runs, description, before):
    tools = (["before"] if before else []) + ["trace off", "trace on", "floor"]
    ratios = (["off/before"] if before else []) + ["on/off", "off/floor"]
    lines = [f"Machine: {description}. {runs} runs of each per workload after one warm-up run, in rotating "
             "order; MB/s = MiB per second; spread = lowest to highest run."
             + (" before = the program built from the commit before the trace." if before else ""), "",
             "| workload | " + " | ".join(f"{tool} MB/s (spread)" for tool in tools) + " | "
             + " | ".join(ratios) + " |",
             "|---" * (1 + len(tools) + len(ratios)) + "|"]
    for row in results:
        cells = [row["workload"]]
        cells += [f"{row[tool]['median']:.0f} ({row[tool]['min']:.0f}–{row[tool]['max']:.0f})" for tool in tools]
        cells += [f"{row[ratio]:.3f}" for ratio in ratios]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def instructions(command):
    """Instructions executed in user space by command, counted by callgrind."""
    completed = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                               capture_output=True, text=True, check=True)
    match = re.search(r"Collected : ([0-9]+)", completed.stderr)
    if not match:
        raise RuntimeError("callgrind: " + completed.stderr)
    return int(match.group(1))


def per_request_instructions():
    """zuzuzavev's and the floor's own instructions per 8 KiB cached request,
    from the difference between a run of 4,096 pages and one of 512."""
    path = os.path.join(WORK, "callgrind.dat")
    prepare_file(path, 32)
    counts = {}
    for label, options, mode in (("seq read", ["-r"], "read"), ("random read", ["-r", "-ran"], "randread")):
        per_request = {}
        for tool in ("zuzuzavev", "floor"):
            totals = []
            for pages in (512, 4096):
                size = str(pages * 8192)
                if tool == "zuzuzavev":
                    command = [PROGRAM, path] + options + ["-filesize", size, "-pagesize", "8192"]
                else:
                    command = [FLOOR, mode, path, size, "8192"]
                totals.append(instructions(command))
            per_request[tool] = (totals[1] - totals[0]) / (4096 - 512)
        counts[label] = per_request
        print(f"instructions per request, {label}: zuzuzavev {per_request['zuzuzavev']:.0f}, "
              f"floor {per_request['floor']:.0f}", flush=True)
    os.remove(path)
    return counts


def request_times(results):
    """The floor's time per request of the cached 8 KiB workloads: what one
    system call costs here, to set the instruction counts against."""
    times = {}
    for row in results:
        if row["workload"] in ("seq read, cached", "random read"):
            mib_per_second = row["floor"]["median"]
            times[row["workload"]] = 8192 / (mib_per_second * MIB) * 1e9
    return times


def chart(results, path, machine_text, runs):
    """zuzuzavev and fio as ratios to the floor, one row a workload: a dot at
    the median's ratio, a whisker from the lowest to the highest run, on a
    linear axis around 1 (the floor). Drawn in the style of the sweep's
    charts (the same fonts, greys and colour-blind-safe palette)."""
    import html

    tools = {"zuzuzavev": "#0072b2", "fio": "#d55e00"}
    left, right, top, row_height = 200, 40, 112, 34
    width = 460
    rows = len(results)
    plot_bottom = top + rows * row_height
    height = plot_bottom + 134

    def ratio(row, tool, key):
        return row[tool][key] / row["floor"]["median"]

    values = [ratio(r, t, k) for r in results for t in list(tools) + ["floor"] for k in ("min", "max")]
    low = min(0.9, math.floor(min(values) * 10) / 10)
    high = max(1.1, math.ceil(max(values) * 10) / 10)

    def x(value):
        return left + width * (value - low) / (high - low)

    def text(px, py, content, extra=""):
        return f'<text x="{px:.1f}" y="{py:.1f}"{extra}>{html.escape(content)}</text>'

    title = "zuzuzavev and fio against the floor, per workload"
    parts = [f'<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + right}" height="{height}" '
             f'viewBox="0 0 {left + width + right} {height}" font-family="sans-serif" font-size="12">',
             f'<title>{html.escape(title)}</title>',
             '<style>.title{font-size:18px;font-weight:bold}.footnote{font-size:11px;fill:#444444}'
             '.grid{stroke:#e4e4e4}.frame{fill:none;stroke:#888888}.floor{stroke:#000000;stroke-width:1.5}'
             '.whisker{stroke-width:1.5}</style>',
             '<rect width="100%" height="100%" fill="#ffffff"/>',
             text(20, 28, title, ' class="title"'),
             text(20, 48, "median MB/s of each tool over the floor's median MB/s; 1 = as fast as the floor"),
             text(20, 66, "the floor: the bare system calls any such tool must make (open, one"),
             text(20, 82, "pread/pwrite/preadv/pwritev a request, close), timed as zuzuzavev times itself")]
    step = 0.1 if high - low <= 1.2 else 0.2
    tick = math.ceil(low / step) * step
    while tick <= high + 1e-9:
        parts.append(f'<line class="grid" x1="{x(tick):.1f}" y1="{top}" x2="{x(tick):.1f}" y2="{plot_bottom}"/>')
        parts.append(text(x(tick), plot_bottom + 16, f"{tick:.1f}", ' text-anchor="middle"'))
        tick += step
    parts.append(text(left + width / 2, plot_bottom + 34, "ratio to the floor (linear)", ' text-anchor="middle"'))
    parts.append(f'<rect class="frame" x="{left}" y="{top}" width="{width}" height="{plot_bottom - top}"/>')
    for index, row in enumerate(results):
        y = top + index * row_height + row_height / 2
        label = row["workload"] + ("" if row["fio same pattern"] else " *")
        parts.append(text(left - 8, y + 4, label, ' text-anchor="end"'))
        floor_low, floor_high = ratio(row, "floor", "min"), ratio(row, "floor", "max")
        parts.append(f'<rect x="{x(floor_low):.1f}" y="{y - 13:.1f}" width="{x(floor_high) - x(floor_low):.1f}" '
                     f'height="26" fill="#e8e8e8"><title>floor, {html.escape(row["workload"])}: runs '
                     f'{floor_low:.3f}-{floor_high:.3f} of its median</title></rect>')
        for offset, (tool, colour) in zip((-6, 6), tools.items()):
            ty = y + offset
            lo, mid, hi = (ratio(row, tool, k) for k in ("min", "median", "max"))
            parts.append(f'<line class="whisker" x1="{x(lo):.1f}" y1="{ty:.1f}" x2="{x(hi):.1f}" y2="{ty:.1f}" '
                         f'stroke="{colour}"/>')
            shape = (f'<circle cx="{x(mid):.1f}" cy="{ty:.1f}" r="4.5" fill="{colour}">' if tool == "zuzuzavev" else
                     f'<rect x="{x(mid) - 4:.1f}" y="{ty - 4:.1f}" width="8" height="8" fill="{colour}">')
            tip = (f"{tool}, {row['workload']}: {row[tool]['median']:.0f} MB/s, {mid:.3f} of the floor's "
                   f"{row['floor']['median']:.0f} MB/s; runs {lo:.3f}-{hi:.3f}")
            parts.append(shape + f"<title>{html.escape(tip)}</title>" + ("</circle>" if tool == "zuzuzavev" else "</rect>"))
    parts.append(f'<line class="floor" x1="{x(1):.1f}" y1="{top - 6}" x2="{x(1):.1f}" y2="{plot_bottom}"/>')
    parts.append(text(x(1), top - 10, "floor", ' text-anchor="middle"'))
    legend_y = plot_bottom + 56
    parts.append(f'<circle cx="{left + 5}" cy="{legend_y - 4}" r="4.5" fill="{tools["zuzuzavev"]}"/>')
    parts.append(text(left + 14, legend_y, "zuzuzavev"))
    parts.append(f'<rect x="{left + 96}" y="{legend_y - 8}" width="8" height="8" fill="{tools["fio"]}"/>')
    parts.append(text(left + 110, legend_y, "fio"))
    parts.append(text(left + 150, legend_y, "dot: median; whisker: lowest to highest run;"))
    parts.append(text(left + 150, legend_y + 16, "grey band: the floor's own runs, lowest to highest"))
    legend_y += 16
    parts.append(text(20, legend_y + 24, "* fio runs another pattern there (see bench/README.md): its ratio is "
                                         "not like for like.", ' class="footnote"'))
    parts.append(text(20, legend_y + 40, f"{runs} runs of each tool a workload, rotating order, after one warm-up "
                                         "run; MB/s = MiB per second.", ' class="footnote"'))
    parts.append(text(20, legend_y + 56, f"Machine: {machine_text}", ' class="footnote"'))
    parts.append("</svg>")
    with open(path, "w") as out:
        out.write("\n".join(parts) + "\n")


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / (1 << 30)
    filesystem = run(["findmnt", "-n", "-o", "FSTYPE,SOURCE", "-T", WORK]).strip()
    return (f"{os.cpu_count()} cores ({cpu}), {memory:.0f} GiB, Linux {platform.release()}, "
            f"{filesystem}" + (f", {run(['fio', '--version']).strip()}" if shutil.which("fio") else ""))


def markdown(results, counts, times, runs, description):
    lines = [f"Machine: {description}. {runs} runs of each tool per workload after one warm-up run, in rotating "
             "order; MB/s = MiB per second; spread = lowest to highest run.", "",
             "| workload | zuzuzavev MB/s (spread) | fio MB/s (spread) | floor MB/s (spread) | zuzuzavev/fio | "
             "zuzuzavev/floor |", "|---|---|---|---|---|---|"]
    for row in results:
        cells = [row["workload"]]
        for tool in ("zuzuzavev", "fio", "floor"):
            cells.append(f"{row[tool]['median']:.0f} ({row[tool]['min']:.0f}–{row[tool]['max']:.0f})")
        fio_ratio = f"{row['zuzuzavev/fio']:.3f}" + ("" if row["fio same pattern"] else " *")
        cells += [fio_ratio, f"{row['zuzuzavev/floor']:.3f}"]
        lines.append("| " + " | ".join(cells) + " |")
    lines += ["", "\\* fio runs a different pattern there: for the read-write workload it reads or writes each "
              "page independently instead of writing back the page it read (its MB/s counts pages updated, "
              "half its bytes), and for scatter/gather it moves one contiguous 512 KiB buffer per call instead "
              "of 128 system pages.", ""]
    lines.append("Instructions per 8 KiB cached request, in user space (callgrind, 4,096 pages less 512), against "
                 "the time one request takes here (the floor):")
    lines.append("")
    lines.append("| request | zuzuzavev | floor | the request's time on the floor |")
    lines.append("|---|---|---|---|")
    time_of = {"seq read": times.get("seq read, cached"), "random read": times.get("random read")}
    for label, per in counts.items():
        time_text = f"{time_of[label]:.0f} ns" if time_of.get(label) else "n/a"
        lines.append(f"| {label} | {per['zuzuzavev']:.0f} | {per['floor']:.0f} | {time_text} |")
    return "\n".join(lines) + "\n"


def update_readme(section, marker="results"):
    path = os.path.join(BENCH, "README.md")
    with open(path) as source:
        text = source.read()
    begin, end = f"<!-- {marker} begin -->", f"<!-- {marker} end -->"
    head, rest = text.split(begin, 1)
    tail = rest.split(end, 1)[1]
    with open(path, "w") as out:
        out.write(head + begin + "\n" + section + end + tail)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="file sizes divided by 16, for a trial")
    parser.add_argument("--trace", action="store_true", help="the cost of the request trace instead")
    parser.add_argument("--before", metavar="PROGRAM", help="with --trace, a build from before the trace")
    parser.add_argument("--chart-only", action="store_true", help="redraw chart.svg from results.json, measure nothing")
    args = parser.parse_args()
    if args.chart_only:
        with open(os.path.join(BENCH, "results.json")) as source:
            kept = json.load(source)
        chart(kept["workloads"], os.path.join(BENCH, "chart.svg"), kept["machine"], kept["runs"])
        return
    for tool in ("gcc",) if args.trace else ("gcc", "fio", "valgrind"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing (apt-get install {tool})")
    if not os.path.exists(PROGRAM):
        sys.exit("build zuzuzavev first: cmake --preset default && cmake --build --preset default")
    if args.quick:
        global WORKLOADS
        WORKLOADS = [(w[0], max(1, w[1] // 16)) + w[2:] for w in WORKLOADS]
    os.makedirs(WORK, exist_ok=True)
    run(["gcc", "-O2", "-Wall", "-Wextra", "-Werror", "-o", FLOOR, os.path.join(BENCH, "floor.c")])

    started = time.time()
    if args.trace:
        results = measure_trace(args.runs, args.before)
        description = machine()
        with open(os.path.join(BENCH, "trace_results.json"), "w") as out:
            json.dump({"machine": description, "runs": args.runs, "workloads": results}, out, indent=1)
        section = trace_markdown(results, args.runs, description, args.before)
        if not args.quick:
            update_readme(section, "trace results")
        print(section)
        print(f"done in {time.time() - started:.0f} s")
        return
    results = measure_tools(args.runs)
    counts = per_request_instructions()
    times = request_times(results)
    description = machine()
    with open(os.path.join(BENCH, "results.json"), "w") as out:
        json.dump({"machine": description, "runs": args.runs, "workloads": results,
                   "instructions per request": counts, "floor ns per request": times}, out, indent=1)
    chart(results, os.path.join(BENCH, "chart.svg"), description, args.runs)
    section = markdown(results, counts, times, args.runs, description)
    if not args.quick:
        update_readme(section)
    print(section)
    print(f"done in {time.time() - started:.0f} s")


if __name__ == "__main__":
    main()
