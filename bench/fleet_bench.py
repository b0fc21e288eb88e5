#!/usr/bin/python3
"""The fleet and start-up figures: whole `quennet` processes against `quennet-sim --readers N`.

  bench/fleet_bench.py [--build DIR] [--readers N] [--runs R] [--table_out FILE] [--smoke]

Every figure is the median of R runs, and the runs of all the commands take turns (one of
each, then again), so that a machine growing slower or faster moves them together. Figures:

- one reader's settings read: `quennet fleet` over an inventory of one reader (13 exchanges),
  the unit the fleet figures are measured in;
- one silent reader's settings read: the same over an inventory of one reader that never
  answers (its first exchange runs into the library's time-out, and the fleet gives up on it),
  what a silent reader costs, the unit the silent fleets' bounds add;
- the fleet's settings read of N readers with --jobs N and with --jobs 64, against readers
  that all answer, and against the same number with one reader in ten silent, bounded by the
  answering fleet's bound plus one silent reader's read (as measured in the same run, so that
  the bound follows what a silent reader costs: 2.0 s over TCP now, 2.7 s while the failed call
  itself waited out the late-reply window, which is now the next call's on the link);
- what the machine allows for the same load: N bare links at once (quennet_bench_bare_fleet: a
  thread each, connect and 13 times a 5 ms sleep and a loopback round trip, one epoll peer),
  and for the silent fleets with --jobs 64 the least any order of the readers could take
  (their time-outs and pauses alone, spread over the 64 links);
- the peak resident memory of `quennet` for the N readers (the largest of its runs);
- `quennet version` against one reader, beside the exchange itself (connect, one version
  query, close, timed inside a process) plus the start of the trivial C++ program (one line
  through iostream); the start of a bare process (a C++ main that returns at once, which the
  linker leaves without the C++ runtime) is shown beside it.

Prints a Markdown table (also written to --table_out). Exit status 1 when a command failed in
a way the figure does not expect (a reader that answers reported as failed, or the reverse),
never for a figure that misses its target. --smoke: 20 readers, one run, for CTest.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SILENT_EVERY = 10
EXCHANGES_PER_READ = 13
PAUSE = 0.005
JOBS_FEW = 64
RSS_LIMIT_KIB = 64 * 1024
START_ATTEMPTS = 5


class Simulator:
    """quennet-sim --readers N on a run of ports from `after` + 1, or on a free run it looks for
    (N = 0: one reader, --tcp on a port the kernel picks); the ports once it serves."""

    def __init__(self, program, readers, silent_every=None, after=None):
        faults = []
        if silent_every and readers:
            faults += ["--fault-every", str(silent_every)]
        if silent_every:
            faults += ["--fault", "all:silent"]
        # The simulator looks for a free run from a point its process id chooses; a second one
        # started right after the first starts inside the first's run and may give up before
        # it is past it, hence the run after the first's. A run taken by others on a busy
        # machine: the next run up.
        for attempt in range(START_ATTEMPTS):
            if not readers:
                args = [program, "--tcp"]
            elif after is None:
                args = [program, "--readers", str(readers)]
            else:
                args = [program, "--tcp", str(after + 1 + attempt * readers), "--readers", str(readers)]
            self.process = subprocess.Popen(args + faults, stdout=subprocess.PIPE, text=True)
            lines = [self.process.stdout.readline() for _ in range(readers or 1)]
            if all(line.startswith("tcp 127.0.0.1:") for line in lines):
                break
            self.close()
        else:
            raise RuntimeError(f"quennet-sim did not start its {readers} readers: {lines[:1]}")
        self.ports = [int(line.rsplit(":", 1)[1]) for line in lines]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def run(args, expect_ok):
    """Runs one process; returns (wall seconds, peak RSS in KiB, CPU seconds)."""
    start = time.monotonic()
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if (process.returncode == 0) != expect_ok:
        raise RuntimeError(f"{' '.join(map(str, args))}: exit status {process.returncode}, "
                           f"expected {'0' if expect_ok else 'a failure'}")
    return wall, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def inventory(directory, name, ports):
    path = Path(directory) / name
    path.write_text("".join(f"reader-{i},tcp:127.0.0.1:{port}\n" for i, port in enumerate(ports)))
    return str(path)


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--readers", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--table_out")
    parser.add_argument("--smoke", action="store_true")
    options = parser.parse_args()
    jobs_few = JOBS_FEW
    if options.smoke:
        options.readers, options.runs, jobs_few = 20, 1, 4
    build = Path(options.build)
    quennet = str(build / "cli" / "quennet")
    sim_program = str(build / "sim" / "quennet-sim")
    exchange = str(build / "bench" / "quennet_bench_exchange")
    trivial = str(build / "bench" / "quennet_bench_trivial")
    bare_start = str(build / "bench" / "quennet_bench_bare_start")
    bare_fleet = str(build / "bench" / "quennet_bench_bare_fleet")
    n = options.readers
    jobs_few = min(jobs_few, n)

    answering = Simulator(sim_program, n)
    silent = Simulator(sim_program, n, SILENT_EVERY, after=max(answering.ports))
    lone_silent = Simulator(sim_program, 0, 1)
    try:
        with tempfile.TemporaryDirectory(prefix="quennet-fleet-bench-") as work:
            every = inventory(work, "all.csv", answering.ports)
            every_silent = inventory(work, "silent.csv", silent.ports)
            one = inventory(work, "one.csv", answering.ports[:1])
            one_silent = inventory(work, "one-silent.csv", lone_silent.ports)
            fleet = lambda csv, jobs: [quennet, "fleet", "--inventory", csv, "--jobs", str(jobs), "settings", "get"]
            commands = {
                "one": (fleet(one, 1), True),
                "one-silent": (fleet(one_silent, 1), False),
                "all": (fleet(every, n), True),
                "few": (fleet(every, jobs_few), True),
                "all-silent": (fleet(every_silent, n), False),
                "few-silent": (fleet(every_silent, jobs_few), False),
                "bare-all": ([bare_fleet, str(n)], True),
                "version": ([quennet, "--reader", f"tcp:127.0.0.1:{answering.ports[0]}", "version"], True),
                "trivial": ([trivial], True),
                "bare-start": ([bare_start], True),
            }
            walls = {key: [] for key in commands}
            rss = {key: 0 for key in commands}
            cpu = {key: [] for key in commands}
            exchanges = []
            for _ in range(options.runs):
                for key, (args, expect_ok) in commands.items():
                    wall, peak, seconds = run(args, expect_ok)
                    walls[key].append(wall)
                    cpu[key].append(seconds)
                    rss[key] = max(rss[key], peak)
                out = subprocess.run([exchange, str(answering.ports[0]), "20"], check=True,
                                     capture_output=True, text=True).stdout
                exchanges.append(float(out))
    finally:
        answering.close()
        silent.close()
        lone_silent.close()

    t = {key: median(values) for key, values in walls.items()}
    one_read = t["one"]
    # What a silent reader costs, start to finish, as the fleet's bounds count it: whatever the
    # library's time-out and any wait after it come to, this moves with them.
    silent_read = t["one-silent"]
    rounds = math.ceil(n / jobs_few)
    bound_all = 1.5 * one_read
    bound_few = 1.1 * rounds * one_read
    silent_bound = lambda bound: (bound + silent_read) * 1.10
    exchange_s = median(exchanges)
    startup_floor = exchange_s + t["trivial"]

    rows = []

    def row(figure, measured, bound_text, bound, target_text):
        verdict = "pass" if measured <= bound else "MISS"
        rows.append((figure, f"{measured * 1e3:.1f} ms", f"{bound_text} = {bound * 1e3:.1f} ms",
                     f"{measured / bound:.3f}",
                     target_text, verdict))

    rows.append(("one reader's settings read (fleet of 1)", f"{one_read * 1e3:.1f} ms", "—", "—", "—", "floor"))
    rows.append(("one silent reader's settings read (fleet of 1)", f"{silent_read * 1e3:.1f} ms", "—", "—", "—",
                 "floor"))
    row(f"fleet settings read, {n} readers, --jobs {n}", t["all"], "1.5 × one", bound_all, "≤ bound")
    row(f"fleet settings read, {n} readers, --jobs {jobs_few}", t["few"], f"1.1 × {rounds} × one", bound_few,
        "≤ bound")
    row(f"the same, 1 in {SILENT_EVERY} silent, --jobs {n}", t["all-silent"], "(1.5 × one + silent) × 1.1",
        silent_bound(bound_all), "≤ bound")
    row(f"the same, 1 in {SILENT_EVERY} silent, --jobs {jobs_few}", t["few-silent"],
        f"(1.1 × {rounds} × one + silent) × 1.1", silent_bound(bound_few), "≤ bound")
    bare_all = t["bare-all"]
    rows.append((f"floor: {n} bare links at once (connect, 13 × (5 ms sleep + round trip) each)",
                 f"{bare_all * 1e3:.1f} ms", "—", "—", "—", "floor"))
    rows.append((f"the fleet with --jobs {n}, beside that floor", f"{t['all'] * 1e3:.1f} ms",
                 f"{n} bare links = {bare_all * 1e3:.1f} ms", f"{t['all'] / bare_all:.3f}", "—", "—"))
    silent_count = n // SILENT_EVERY
    # How long a silent reader holds its link: its read less what one answering reader's read
    # spends outside its 13 exchanges (start, connect, close), each exchange at least its pause.
    silent_hold = max(silent_read - one_read + EXCHANGES_PER_READ * PAUSE, 0.0)
    least = (silent_count * silent_hold + (n - silent_count) * EXCHANGES_PER_READ * PAUSE) / jobs_few
    rows.append((f"floor: least any order allows, 1 in {SILENT_EVERY} silent, {jobs_few} links",
                 f"{least * 1e3:.1f} ms",
                 f"({silent_count} × {silent_hold:.2f} s + {n - silent_count} × 13 × 5 ms) / {jobs_few}", "—", "—",
                 "floor"))
    rows.append((f"CPU time of quennet (user + sys), --jobs {n}", f"{median(cpu['all']) * 1e3:.1f} ms", "—", "—",
                 "—", "floor"))
    rows.append(("CPU time of quennet (user + sys), one reader", f"{median(cpu['one']) * 1e3:.1f} ms", "—", "—", "—",
                 "floor"))
    peak = max(rss["all"], rss["few"], rss["all-silent"], rss["few-silent"])
    rows.append((f"peak RSS of quennet, {n} readers", f"{peak / 1024:.1f} MiB", "—", "—", "≤ 64 MiB",
                 "pass" if peak <= RSS_LIMIT_KIB else "MISS"))
    rows.append(("floor: connect + version exchange + close, in-process", f"{exchange_s * 1e3:.2f} ms", "—", "—",
                 "—", "floor"))
    rows.append(("floor: start of the trivial C++ program (iostream)", f"{t['trivial'] * 1e3:.2f} ms", "—", "—",
                 "—", "floor"))
    rows.append(("start of a bare process (no C++ runtime), for comparison", f"{t['bare-start'] * 1e3:.2f} ms", "—",
                 "—", "—", "floor"))
    rows.append(("quennet version, one reader", f"{t['version'] * 1e3:.2f} ms",
                 f"exchange + start = {startup_floor * 1e3:.2f} ms", f"{t['version'] / startup_floor:.3f}", "≤ 1.20",
                 "pass" if t["version"] <= 1.2 * startup_floor else "MISS"))

    header = ("figure", "measured", "bound or floor", "ratio", "target", "result")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    table = "\n".join([line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] + [line(r) for r in rows])
    table += f"\n\n{options.runs} runs of each, medians; the ratio of a fleet row is measured / bound.\n"
    print(table)
    if options.table_out:
        Path(options.table_out).write_text(table)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as error:
        print(f"fleet_bench: {error}", file=sys.stderr)
        sys.exit(1)
