#!/usr/bin/env python3
"""The Ansible collection's figures, against simulated readers on 127.0.0.1:

1. a fleet of 200 readers: the wall time of the play that sets every reader's destination
   with a task per reader (ansible-playbook, forks 50), of the one site_settings task that
   does the same for all of them (jobs 50), each run again when there is nothing to change,
   and `quennet fleet --jobs 50 settings set` on the same readers;
2. one reader: reader_settings as a process from start to exit (the AnsiballZ wrapper Ansible
   runs on the host), Ansible's own cost of such a process (the same wrapper around
   ansible.builtin.ping), the difference (what the module adds), and the library's exchanges
   it makes (the same calls through the quennet package, timed in one process), for a run
   that finds nothing to change and for one that changes the destination port.

Needs the default preset's build (library, quennet-sim, quennet); prints Markdown tables.
Usage: bench/ansible_bench.py [--readers 200] [--forks 50] [--runs 20]
"""

from __future__ import annotations

import argparse
import glob
import os
import resource
import select
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Dict, List, Tuple

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "default"
COLLECTIONS = ROOT / "ansible"
PLAYBOOKS = COLLECTIONS / "ansible_collections" / "quennet" / "readers" / "playbooks"
PLAYBOOK = PLAYBOOKS / "set_destination.yml"
SITE_PLAYBOOK = PLAYBOOKS / "site_destination.yml"


def environment(home: Path) -> Dict[str, str]:
    env = dict(os.environ)
    env.update(
        ANSIBLE_COLLECTIONS_PATH=str(COLLECTIONS),
        ANSIBLE_HOME=str(home),
        ANSIBLE_INVENTORY_ENABLED="quennet.readers.csv,auto,yaml,ini",
        ANSIBLE_NOCOLOR="1",
        ANSIBLE_LOCALHOST_WARNING="0",
        QUENNET_LIBRARY=str(BUILD / "protocol" / "libquennet.so.1"),
        PYTHONPATH=str(ROOT / "python"),
    )
    return env


def start_fleet(count: int) -> Tuple[subprocess.Popen, List[int]]:
    process = subprocess.Popen([str(BUILD / "sim" / "quennet-sim"), "--tcp", "--readers", str(count)],
                               stdout=subprocess.PIPE, bufsize=0)
    ports = []
    assert process.stdout is not None
    while len(ports) < count:
        ready, _, _ = select.select([process.stdout], [], [], 10.0)
        line = process.stdout.readline().decode() if ready else ""
        if not line:
            process.terminate()
            raise SystemExit("quennet-sim did not start")
        ports.append(int(line.strip().rsplit(":", 1)[1]))
    return process, ports


def timed(args: List[str], env: Dict[str, str]) -> float:
    """The wall time of running *args* to its end; a failure ends the bench."""
    return timed_with_cpu(args, env)[0]


def timed_with_cpu(args: List[str], env: Dict[str, str]) -> Tuple[float, float]:
    """The wall time of running *args*, and the processor time (user and system) it took,
    which a busy machine moves far less than the wall time."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(args, env=env, capture_output=True, text=True, check=False)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        raise SystemExit(f"{args[0]} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
    return seconds, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def fleet_figures(folder: Path, env: Dict[str, str], readers: int, forks: int) -> List[Tuple[str, str]]:
    process, ports = start_fleet(readers)
    try:
        inventory = folder / "bench.csv"
        inventory.write_text("".join(f"reader-{at:03d},tcp:127.0.0.1:{port}\n" for at, port in enumerate(ports)))
        play = ["ansible-playbook", "-i", str(inventory), "-f", str(forks), str(PLAYBOOK)]
        site = ["ansible-playbook", str(SITE_PLAYBOOK), "-e", f"site_inventory={inventory} jobs={forks}"]
        per_reader = timed(play + ["-e", "dest_ip=127.0.0.2 dest_port=5000"], env)
        per_reader_again = timed(play + ["-e", "dest_ip=127.0.0.2 dest_port=5000"], env)
        one_task = timed(site + ["-e", "dest_ip=127.0.0.4 dest_port=5002"], env)
        one_task_again = timed(site + ["-e", "dest_ip=127.0.0.4 dest_port=5002"], env)
        fleet = timed([str(BUILD / "cli" / "quennet"), "fleet", "--inventory", str(inventory), "--jobs", str(forks),
                       "settings", "set", "--dest-ip", "127.0.0.3", "--dest-port", "5001"], env)
        return [
            (f"play, a task per reader, every reader changed (forks {forks})", f"{per_reader:.1f} s"),
            (f"play again, nothing to change (forks {forks})", f"{per_reader_again:.1f} s"),
            (f"site_settings, one task, every reader changed (jobs {forks})", f"{one_task:.1f} s"),
            ("site_settings again, nothing to change", f"{one_task_again:.1f} s"),
            ("site task / per-reader play, every reader changed", f"{one_task / per_reader:.2f}"),
            (f"quennet fleet --jobs {forks} settings set", f"{fleet:.1f} s"),
        ]
    finally:
        process.terminate()
        process.wait()


def kept_module(folder: Path, env: Dict[str, str], module: str, args: str) -> Path:
    """The AnsiballZ file Ansible runs on the host for *module* with *args*: Python, the
    module and its module_utils in one file, the arguments inside."""
    remote = folder / f"remote-{len(list(folder.glob('remote-*')))}"
    env = dict(env, ANSIBLE_KEEP_REMOTE_FILES="1", ANSIBLE_REMOTE_TMP=str(remote))
    timed(["ansible", "localhost", "-m", module, "-a", args], env)
    return Path(glob.glob(str(remote / "*" / f"AnsiballZ_{module.rsplit('.', 1)[-1]}.py"))[0])


def exchanges_alone(reader: str, port: int, change: bool) -> float:
    """The library's exchanges of one reader_settings run, without the module around them."""
    sys.path.insert(0, str(ROOT / "python"))
    import quennet  # pylint: disable=import-outside-toplevel

    start = time.perf_counter()
    with quennet.connect(reader) as link:
        link.settings()
        if change:
            link.write_parameters(186, bytes((port & 0xFF, port >> 8)))
            link.settings()
    return time.perf_counter() - start


def module_figures(folder: Path, env: Dict[str, str], runs: int) -> List[Tuple[str, ...]]:
    """For each case: the module's process, Ansible's own cost of a module process (ping: the
    same wrapper and AnsibleModule, no work), the module's exchanges timed alone."""
    process, ports = start_fleet(1)
    reader = f"tcp:127.0.0.1:{ports[0]}"
    os.environ["QUENNET_LIBRARY"] = env["QUENNET_LIBRARY"]
    try:
        wrappers = {port: kept_module(folder, env, "quennet.readers.reader_settings", f"reader={reader} dest_port={port}")
                    for port in (5000, 5001)}
        ping = kept_module(folder, env, "ansible.builtin.ping", "")
        python = "/usr/bin/python3"
        figures = []
        # The reader holds port 5001 between runs: the 5001 module finds nothing to change,
        # the 5000 one changes it, and the exchanges timed alone put 5001 back.
        timed([python, str(wrappers[5001])], env)
        for change in (False, True):
            module_times, ping_times, module_cpu, ping_cpu, exchange_times = [], [], [], [], []
            for _ in range(runs):
                wall, cpu = timed_with_cpu([python, str(ping)], env)
                ping_times.append(wall)
                ping_cpu.append(cpu)
                wall, cpu = timed_with_cpu([python, str(wrappers[5000 if change else 5001])], env)
                module_times.append(wall)
                module_cpu.append(cpu)
                exchange_times.append(exchanges_alone(reader, 5001, change))
            label = "changes the destination port" if change else "nothing to change"
            module, base, exchanges, cpu, base_cpu = (statistics.median(t) for t in (
                module_times, ping_times, exchange_times, module_cpu, ping_cpu))
            own_cpu = cpu - base_cpu
            figures.append((label, f"{module * 1000:.0f} ms", f"{base * 1000:.0f} ms", f"{(module - base) * 1000:.0f} ms",
                            f"{exchanges * 1000:.0f} ms", f"{(module - base) / exchanges:.2f} x",
                            f"{cpu * 1000:.0f} / {base_cpu * 1000:.0f} ms", f"{(exchanges + own_cpu) / exchanges:.2f} x"))
        return figures
    finally:
        process.terminate()
        process.wait()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--readers", type=int, default=200)
    parser.add_argument("--forks", type=int, default=50)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--module-only", action="store_true", help="only the figures of one reader")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="quennet-ansible-bench-") as name:
        folder = Path(name)
        env = environment(folder / "home")
        load = os.getloadavg()[0]
        readers = 1 if options.module_only else options.readers
        print(f"{readers} simulated reader(s) on 127.0.0.1, load average {load:.1f} on {os.cpu_count()} cores\n")
        if not options.module_only:
            print("| run | wall time |\n|---|---:|")
            for label, figure in fleet_figures(folder, env, options.readers, options.forks):
                print(f"| {label} | {figure} |")
        print(f"\nreader_settings on one reader, median of {options.runs} runs:\n")
        print("| run | module process, start to exit | Ansible's own (ping) | the module's own | its exchanges "
              "| own / exchanges | processor time, module / ping | (exchanges + own processor time) / exchanges |\n"
              "|---|---:|---:|---:|---:|---:|---:|---:|")
        for row in module_figures(folder, env, options.runs):
            print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
