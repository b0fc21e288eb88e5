#!/usr/bin/python3
"""The fleet's dry run of `settings set`: how long `quennet` takes to plan N readers whose values
all differ, with no reader, link or library exchange behind it.

  bench/dry_run_bench.py [--build DIR] [--readers N] [--runs R] [--table_out FILE] [--smoke]

The inventory gives every reader an address, a gateway and a destination port of its own, so
that no two readers share their frames; each reader's change (--dest-ip from the command line,
its cells over it) reads the network block, writes it and the destination and reads everything
back: 21 frames a reader. Every figure is the median of R runs of the whole process (start,
inventory, plan, the output of every frame to a file), in text and in JSON, in wall-clock time
and in the CPU time the process used (user and system, which a busy machine inflates less);
the target is 2 s for 100,000 readers.
Exit status 1 when a run fails or does not report every reader, never for a figure that misses
its target. --smoke: 1,000 readers, one run, for CTest.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TARGET_S = 2.0
TARGET_READERS = 100_000
FRAMES_PER_READER = 21


def inventory(path, readers):
    """N readers on loopback addresses nothing needs to answer on, each with its own values."""
    lines = ["name,reader,addr,gateway,dest-port"]
    for at in range(readers):
        high, low = (at >> 8) & 0xFF, at & 0xFF
        lines.append(f"r{at},tcp:127.{(at >> 16) & 0xFF}.{high}.{low or 1}:100,{at % 255},"
                     f"10.{high}.{low}.1,{1 + at % 65535}")
    path.write_text("\n".join(lines) + "\n")


def run_once(program, inventory_path, output_path, json_output):
    args = [program, "fleet", "--inventory", str(inventory_path), "--dry-run"]
    args += ["--json"] if json_output else []
    args += ["settings", "set", "--dest-ip", "192.0.2.20"]
    with open(output_path, "wb") as output:
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        process = subprocess.run(args, stdout=output, stderr=subprocess.PIPE, check=False)
        seconds = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - used.ru_utime) + (after.ru_stime - used.ru_stime)
    return process, seconds, cpu


def checked(process, output_path, readers, json_output):
    """None when the run reported every reader with its 33 frames, else what is wrong."""
    if process.returncode != 0:
        return f"exit status {process.returncode}: {process.stderr.decode(errors='replace')[-500:]}"
    lines = output_path.read_text().splitlines()
    if len(lines) != readers + 1:
        return f"{len(lines)} lines for {readers} readers and the summary"
    first = lines[0]
    frames = len(json.loads(first)["frames"]) if json_output else first.count("|") + 1
    if frames != FRAMES_PER_READER:
        return f"{frames} frames for the first reader, not {FRAMES_PER_READER}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/default", help="the build folder (cli/quennet inside)")
    parser.add_argument("--readers", type=int, default=TARGET_READERS)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--table_out", help="also write the table to this file")
    parser.add_argument("--smoke", action="store_true", help="1,000 readers, one run")
    options = parser.parse_args()
    readers, runs = (1000, 1) if options.smoke else (options.readers, options.runs)
    program = os.path.join(options.build, "cli", "quennet")

    failed = False
    figures = {}
    with tempfile.TemporaryDirectory(prefix="quennet-dry-run-") as folder:
        inventory_path = Path(folder) / "readers.csv"
        output_path = Path(folder) / "out"
        inventory(inventory_path, readers)
        times = {False: [], True: []}
        cpu_times = {False: [], True: []}
        for _ in range(runs):
            for json_output in (False, True):  # taking turns, so that a drifting machine moves both
                process, seconds, cpu = run_once(program, inventory_path, output_path, json_output)
                cpu_times[json_output].append(cpu)
                problem = checked(process, output_path, readers, json_output)
                if problem:
                    print(f"dry run ({'JSON' if json_output else 'text'}): {problem}", file=sys.stderr)
                    failed = True
                times[json_output].append(seconds)
        for json_output, label in ((False, "text"), (True, "JSON")):
            figures[label] = (statistics.median(times[json_output]), statistics.median(cpu_times[json_output]))

    scaled = f" (target {TARGET_S:.0f} s for {TARGET_READERS:,})" if readers == TARGET_READERS else ""
    rows = ["| Dry run of `settings set`, values all different | Readers | Wall clock (median of runs) | CPU time | "
            "Per reader |",
            "|---|---:|---:|---:|---:|"]
    for label, (seconds, cpu) in figures.items():
        rows.append(f"| output in {label}{scaled} | {readers:,} | {seconds:.2f} s ({runs}) | {cpu:.2f} s | "
                    f"{seconds / readers * 1e6:.1f} µs |")
    table = "\n".join(rows) + "\n"
    print(table, end="")
    if options.table_out:
        Path(options.table_out).write_text(table)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
