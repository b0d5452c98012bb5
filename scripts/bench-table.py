#!/usr/bin/env python3
"""Prints the benchmark table of a run: step, Velmora, baseline, ratio, goal,
met. Reads the folder run-benchmarks.sh fills: Google Benchmark's JSON files
(<program>.json, medians of the repetitions) and the lines the process-timing
benchmarks print (<program>.out, lines starting with FIGURE)."""

import json
import pathlib
import sys

# Steps read from Google Benchmark's results: (step, program, Velmora's
# benchmark and value, the baseline's, unit, goal kind, limit). A value is
# the median real time, or a counter named after a colon.
STEPS = [
    ("LoadRows 100k rows vs ReadAllAndLineScan", "bench_core_listfiles",
     "LoadRows/100000", "ReadAllAndLineScan/100000", "ms", "ratio", 1.2),
    ("LoadRows 1M rows vs ReadAllAndLineScan", "bench_core_listfiles",
     "LoadRows/1000000", "ReadAllAndLineScan/1000000", "ms", "ratio", 1.2),
    ("SaveRows 100k rows vs a raw write synced alike", "bench_core_listfiles",
     "SaveRows/100000", "SaveRows/100000:raw_write_ms", "ms", "ratio", 1.1),
    ("SaveRows 1M rows vs a raw write synced alike", "bench_core_listfiles",
     "SaveRows/1000000", "SaveRows/1000000:raw_write_ms", "ms", "ratio", 1.1),
    ("another desk's save seen on a local folder, 10k rows", "bench_core_takein",
     "BM_SeenOnScreen/10000", "BM_SaveThenRead/10000", "ms", "most", 300),
    ("another desk's save seen on a local folder, 1M rows", "bench_core_takein",
     "BM_SeenOnScreen/1000000", "BM_SaveThenRead/1000000", "ms", "most", 300),
    ("a booking with 1,000 unsaved, list and working copy", "bench_core_workingcopy",
     "BookingWithWorkingCopy/1000000/1000/iterations:50:booking_ms",
     "BookingWithWorkingCopy/1000000/1000/iterations:50:same_bytes_ms", "ms", "most", 0.5),
    ("a booking on the event screen, 1,000 unsaved, vs none", "bench_booking",
     "BM_BookSeat/1000000/1000", "BM_BookSeat/1000000/0", "ms", "most", 0.5),
    ("Salva e chiudi, 1M rows vs a raw write synced alike", "bench_booking",
     "BM_SaveAndClose/1000000", "BM_SaveAndClose/1000000:raw_write_ms", "ms", "none", 0),
    ("Salva e chiudi's save alone, 1M rows, vs a raw write", "bench_booking",
     "BM_SaveRowsOnly/1000000", "BM_SaveRowsOnly/1000000:raw_write_ms", "ms", "none", 0),
    ("print 100k rows to PDF vs a plain painter loop", "bench_print",
     "PrintToPdf/100000", "PlainPainterLoop/100000", "ms", "none", 0),
    ("server: open 1M rows, own connection, vs psql \\copy", "bench_server_open",
     "OpenEvent/iterations:1", "PsqlCopyText/iterations:1", "ms", "none", 0),
    ("server: save one booking vs the bare transaction", "bench_server_save",
     "SaveOneBooking/iterations:20", "BareOneRowTransaction/iterations:20", "ms", "none", 0),
    ("server: a commit shown on another desk vs the bare transaction", "bench_server_save",
     "CommitShownElsewhere/iterations:20", "BareOneRowTransaction/iterations:20", "ms", "none", 0),
]

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def medians(path):
    """Benchmark name -> its entry: the median aggregate, or the only run."""
    found = {}
    try:
        data = json.loads(path.read_text())
    except (OSError, ValueError):
        return found
    for entry in data.get("benchmarks", []):
        name = entry.get("run_name", entry["name"])
        if name.endswith("/real_time"):
            name = name[: -len("/real_time")]
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                found[name] = entry
        elif name not in found:
            found[name] = entry
    return found


def lookup(results, name):
    """The entry of a benchmark by its name, or by its name with the suffixes
    Google Benchmark adds (/repeats:5, /manual_time)."""
    if name in results:
        return results[name]
    for full, entry in results.items():
        if full.startswith(name + "/"):
            return entry
    return None


def value(results, key):
    """A benchmark's median real time in ms, or "name:counter"'s counter
    (names may hold colons of their own, counters do not)."""
    entry, counter = lookup(results, key), ""
    if entry is None and ":" in key:
        name, _, counter = key.rpartition(":")
        entry = lookup(results, name)
    if entry is None:
        return None
    if counter:
        return entry.get(counter)
    return entry["real_time"] * UNIT_MS[entry.get("time_unit", "ns")]


def rows(folder):
    table = []
    for out in sorted(folder.glob("*.out")):
        for line in out.read_text(errors="replace").splitlines():
            if line.startswith("FIGURE\t"):
                _, step, velmora, baseline, unit, kind, limit = line.split("\t")
                table.append((step, float(velmora), float(baseline), unit, kind, float(limit)))
    cache = {}
    for step, program, ours, theirs, unit, kind, limit in STEPS:
        if program not in cache:
            cache[program] = medians(folder / (program + ".json"))
        v = value(cache[program], ours)
        b = value(cache[program], theirs)
        if v is not None and b is not None:
            table.append((step, v, b, unit, kind, limit))
        else:
            table.append((step, None, None, unit, kind, limit))
    return table


def show(number, unit):
    if number is None:
        return "not run"
    return f"{number:.3f} {unit}" if number < 1 else f"{number:.1f} {unit}"


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench/results")
    lines = [("step", "Velmora", "baseline", "ratio", "goal", "met")]
    unmet = 0
    for step, v, b, unit, kind, limit in rows(folder):
        ratio = f"{v / b:.2f}x" if v is not None and b else "-"
        if kind == "ratio":
            goal, met = f"<= {limit:.2f}x", v is not None and b and v / b <= limit
        elif kind == "over":
            goal, met = f"<= +{limit:g} {unit}", v is not None and v - b <= limit
        elif kind == "most":
            goal, met = f"<= {limit:g} {unit}", v is not None and v <= limit
        else:
            goal, met = "-", None
        if met is False:
            unmet += 1
        lines.append((step, show(v, unit), show(b, unit), ratio, goal,
                      "-" if met is None else ("yes" if met else "NO")))
    widths = [max(len(line[i]) for line in lines) for i in range(6)]
    for k, line in enumerate(lines):
        print("  ".join(cell.ljust(widths[i]) if i == 0 else cell.rjust(widths[i]) for i, cell in enumerate(line)))
        if k == 0:
            print("  ".join("-" * w for w in widths))
    print(f"\n{unmet} goal(s) not met" if unmet else "\nevery goal met")


if __name__ == "__main__":
    main()
