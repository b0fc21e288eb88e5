#!/usr/bin/python3
"""The exporter under a fleet: 1,000 simulated readers scraped every 15 s by one exporter.

  bench/exporter_bench.py [--build DIR] [--readers N] [--interval S] [--rounds R] [--jobs J]
                          [--smoke]

`quennet-sim --readers N` serves the readers (one port each, 127.0.0.1); `quennet exporter`
serves an inventory of them; Debian's prometheus (loopback port, scratch data folder) finds
them through /targets and probes each every S seconds through the exporter, as the README's
prometheus.yml does. After one round to settle, the exporter's CPU time and resident memory
are measured over R rounds: its CPU share (CPU seconds over wall seconds, of one core), its
resident set at the end and at its peak, its probes per second and their mean duration (from
its /metrics), and the readers Prometheus sees up. Also measured: prometheus's and the
simulator's CPU share, for scale, and the load average before and after, as the machine may be
busy. Prints a Markdown table. Exit status 1 when readers are not seen up (a fault, not a
missed figure). --smoke: 20 readers, a 1 s interval, one round.
"""
import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
from pathlib import Path

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def memory_kib(pid):
    status = Path(f"/proc/{pid}/status").read_text()
    return {key: int(re.search(rf"^{key}:\s+(\d+) kB", status, re.M).group(1)) for key in ("VmRSS", "VmHWM")}


def get(url):
    with urllib.request.urlopen(url, timeout=10) as answer:
        return answer.read().decode()


def query(port, expression):
    url = f"http://127.0.0.1:{port}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
    body = json.loads(get(url))
    return body["data"]["result"] if body["status"] == "success" else []


def sample(page, name):
    found = re.search(rf"^{re.escape(name)} (\S+)$", page, re.M)
    return float(found.group(1)) if found else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--readers", type=int, default=1000)
    parser.add_argument("--interval", type=int, default=15)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--jobs", type=int, default=16)
    parser.add_argument("--smoke", action="store_true")
    options = parser.parse_args()
    if options.smoke:
        options.readers, options.interval, options.rounds = 20, 1, 1
    prometheus = shutil.which("prometheus")
    if not prometheus:
        print("prometheus is not installed (Debian's package prometheus)")
        return 77
    build = Path(options.build)
    load_before = Path("/proc/loadavg").read_text().split()[:3]
    folder = Path(tempfile.mkdtemp(prefix="quennet-exporter-bench-"))
    log = open(folder / "programs.log", "w")
    processes = []
    try:
        sim = subprocess.Popen([str(build / "sim/quennet-sim"), "--tcp", "0", "--readers", str(options.readers)],
                               stdout=subprocess.PIPE, stderr=log, text=True)
        processes.append(sim)
        ports = [sim.stdout.readline().rsplit(":", 1)[1].strip() for _ in range(options.readers)]
        inventory = folder / "bench.csv"
        inventory.write_text("".join(f"r{at},tcp:127.0.0.1:{port}\n" for at, port in enumerate(ports)))

        exporter = subprocess.Popen([str(build / "cli/quennet"), "exporter", "--listen", "127.0.0.1:0", "--inventory",
                                     str(inventory), "--jobs", str(options.jobs)],
                                    stdout=subprocess.PIPE, stderr=log, text=True)
        processes.append(exporter)
        address = re.search(r"http://(127\.0\.0\.1:\d+)/", exporter.stdout.readline()).group(1)

        interval = f"{options.interval}s"
        timeout = f"{min(options.interval, 10)}s"
        (folder / "prometheus.yml").write_text(f"""scrape_configs:
  - job_name: quennet
    scrape_interval: {interval}
    scrape_timeout: {timeout}
    metrics_path: /probe
    http_sd_configs:
      - url: http://{address}/targets
    relabel_configs:
      - source_labels: [__address__]
        target_label: __param_target
      - source_labels: [__param_target]
        target_label: instance
      - target_label: __address__
        replacement: {address}
""")
        web = free_port()
        server = subprocess.Popen([prometheus, f"--config.file={folder / 'prometheus.yml'}",
                                   f"--storage.tsdb.path={folder / 'data'}", f"--web.listen-address=127.0.0.1:{web}"],
                                  stdout=log, stderr=log)
        processes.append(server)

        # One round to find the targets and settle.
        deadline = time.monotonic() + 3 * options.interval + 30
        while time.monotonic() < deadline:
            try:
                if len(query(web, "quennet_up")) == options.readers:
                    break
            except OSError:
                pass
            time.sleep(1)
        time.sleep(options.interval)

        metrics_before = get(f"http://{address}/metrics")
        cpu_before = {name: cpu_seconds(p.pid) for name, p in (("exporter", exporter), ("prometheus", server),
                                                                 ("simulator", sim))}
        start = time.monotonic()
        time.sleep(options.rounds * options.interval)
        wall = time.monotonic() - start
        cpu_after = {name: cpu_seconds(p.pid) for name, p in (("exporter", exporter), ("prometheus", server),
                                                                ("simulator", sim))}
        metrics_after = get(f"http://{address}/metrics")
        memory = memory_kib(exporter.pid)
        up = sum(1 for series in query(web, "quennet_up") if series["value"][1] == "1")

        probes = sample(metrics_after, "quennet_exporter_probes_total") - sample(metrics_before,
                                                                                "quennet_exporter_probes_total")
        failures = sample(metrics_after, "quennet_exporter_probe_failures_total") - sample(
            metrics_before, "quennet_exporter_probe_failures_total")
        seconds = sample(metrics_after, "quennet_exporter_probe_duration_seconds_sum") - sample(
            metrics_before, "quennet_exporter_probe_duration_seconds_sum")
        share = {name: 100 * (cpu_after[name] - cpu_before[name]) / wall for name in cpu_after}
        load_after = Path("/proc/loadavg").read_text().split()[:3]

        print(f"| {options.readers} readers, every {interval}, exporter --jobs {options.jobs} | |")
        print("|---|---|")
        print(f"| measured over | {wall:.0f} s ({options.rounds} rounds) |")
        print(f"| exporter CPU share (of one core) | {share['exporter']:.1f} % |")
        print(f"| exporter resident memory, end / peak | {memory['VmRSS'] / 1024:.1f} / {memory['VmHWM'] / 1024:.1f} MiB |")
        print(f"| probes answered, per second | {probes:.0f}, {probes / wall:.1f} |")
        print(f"| probes with quennet_up 0 | {failures:.0f} |")
        print(f"| mean probe duration | {1000 * seconds / probes if probes else 0:.1f} ms |")
        print(f"| readers Prometheus sees up | {up} of {options.readers} |")
        print(f"| for scale: prometheus, simulator CPU share | {share['prometheus']:.1f} %, {share['simulator']:.1f} % |")
        print(f"| load average (1, 5, 15 min) before / after | {' '.join(load_before)} / {' '.join(load_after)} |")
        return 0 if up == options.readers else 1
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
        log.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
