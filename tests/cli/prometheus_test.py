#!/usr/bin/python3
"""A real Prometheus scrapes the exporter, with nothing but the inventory file between them.

  tests/cli/prometheus_test.py --quennet Q --sim S --prometheus P --promtool T --source DIR

Three simulated readers, one of them silent, in an inventory; `quennet exporter` serves it on
a loopback port; Debian's prometheus, on another loopback port with a scratch data folder, runs
the README's prometheus.yml and alert rules (cli/exporter/, checked to be the README's) with a
scrape interval of 1 s, finds the readers through /targets and probes them. The query
quennet_up must give 1 for the two that answer and 0 for the silent one, each with its
inventory's group and name. The exporter then ends on SIGTERM with status 0. Everything runs on
127.0.0.1. Exit status 0 on success, 1 on a failure, 77 when prometheus is not installed.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
from pathlib import Path

EXPORTER_IN_EXAMPLE = "127.0.0.1:9710"
WAIT_SECONDS = 60


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def started(args, pattern, log):
    """Starts a program and waits for the first line of its standard output matching `pattern`."""
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=log, text=True)
    lines = []
    while True:
        line = process.stdout.readline()
        if not line:
            raise RuntimeError(f"{args[0]} ended before serving: {''.join(lines)}")
        lines.append(line)
        found = re.search(pattern, line)
        if found:
            return process, found, lines


def readme_block(readme, first_line):
    """The fenced block of the README whose first line is `first_line`."""
    for block in re.findall(r"```yaml\n(.*?)```", readme, re.S):
        if block.startswith(first_line):
            return block
    raise AssertionError(f"README.md has no yaml block starting {first_line!r}")


def query(port, expression):
    url = f"http://127.0.0.1:{port}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
    with urllib.request.urlopen(url, timeout=5) as answer:
        body = json.load(answer)
    assert body["status"] == "success", body
    return body["data"]["result"]


def main():
    parser = argparse.ArgumentParser()
    for name in ("quennet", "sim", "prometheus", "promtool", "source"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    if not shutil.which(options.prometheus):
        print("prometheus is not installed (Debian's package prometheus): skipped")
        return 77
    source = Path(options.source)
    example = (source / "cli/exporter/prometheus.yml").read_text()
    rules = (source / "cli/exporter/quennet-rules.yml").read_text()
    readme = (source / "README.md").read_text()
    assert readme_block(readme, "# prometheus.yml") == example, "README's prometheus.yml differs from cli/exporter's"
    assert readme_block(readme, "# quennet-rules.yml") == rules, "README's rules differ from cli/exporter's"

    folder = Path(tempfile.mkdtemp(prefix="quennet-prometheus-"))
    processes = []
    log = open(folder / "programs.log", "w")
    try:
        answering, _, lines = started([options.sim, "--tcp", "0", "--readers", "2"], r"tcp 127\.0\.0\.1:(\d+)", log)
        processes.append(answering)
        ports = [re.search(r":(\d+)", lines[0]).group(1), re.search(r":(\d+)", answering.stdout.readline()).group(1)]
        silent, found, _ = started([options.sim, "--tcp", "0", "--fault", "all:silent"], r"tcp 127\.0\.0\.1:(\d+)", log)
        processes.append(silent)
        readers = {"door-1": f"tcp:127.0.0.1:{ports[0]}", "door-2": f"tcp:127.0.0.1:{ports[1]}",
                   "dock-silent": f"tcp:127.0.0.1:{found.group(1)}"}
        inventory = folder / "site_a.csv"
        inventory.write_text("name,reader\n" + "".join(f"{name},{reader}\n" for name, reader in readers.items()))

        exporter, found, _ = started(
            [options.quennet, "exporter", "--listen", "127.0.0.1:0", "--inventory", str(inventory)],
            r"listening on http://(127\.0\.0\.1:\d+)/", log)
        processes.append(exporter)
        exporter_address = found.group(1)

        config = example.replace(EXPORTER_IN_EXAMPLE, exporter_address)
        config = config.replace("scrape_interval: 30s", "scrape_interval: 1s").replace("scrape_timeout: 10s",
                                                                                        "scrape_timeout: 1s")
        (folder / "prometheus.yml").write_text(config)
        (folder / "quennet-rules.yml").write_text(rules)
        checked = subprocess.run([options.promtool, "check", "config", str(folder / "prometheus.yml")],
                                 capture_output=True, text=True)
        assert checked.returncode == 0, checked.stdout + checked.stderr

        web = free_port()
        prometheus = subprocess.Popen(
            [options.prometheus, f"--config.file={folder / 'prometheus.yml'}",
             f"--storage.tsdb.path={folder / 'data'}", f"--web.listen-address=127.0.0.1:{web}"],
            stdout=log, stderr=log)
        processes.append(prometheus)

        expected = {reader: (0 if name == "dock-silent" else 1, name) for name, reader in readers.items()}
        seen = {}
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            try:
                seen = {series["metric"]["instance"]: series for series in query(web, "quennet_up")}
            except OSError:
                seen = {}
            if set(seen) == set(expected):
                break
            time.sleep(0.5)
        assert set(seen) == set(expected), f"quennet_up for {sorted(seen)}, not {sorted(expected)}"
        for reader, (up, name) in expected.items():
            labels = seen[reader]["metric"]
            assert float(seen[reader]["value"][1]) == up, f"{reader}: quennet_up {seen[reader]['value'][1]}, not {up}"
            assert labels["name"] == name and labels["group"] == "site_a" and labels["job"] == "quennet", labels
        # The exporter answered every scrape, the silent reader's within its time-out.
        scrapes = {series["metric"]["instance"]: series["value"][1] for series in query(web, 'up{job="quennet"}')}
        assert scrapes == {reader: "1" for reader in expected}, scrapes
        exporter_up = query(web, 'up{job="quennet-exporter"}')
        assert [series["value"][1] for series in exporter_up] in ([], ["1"]), exporter_up

        exporter.send_signal(signal.SIGTERM)
        status = exporter.wait(timeout=10)
        assert status == 0, f"the exporter ended with {status} on SIGTERM"
        print("quennet_up: " + ", ".join(f"{expected[r][1]} {seen[r]['value'][1]}" for r in sorted(expected)))
        return 0
    except AssertionError as failure:
        log.flush()
        print(f"FAILED: {failure}\n--- programs' output:\n{(folder / 'programs.log').read_text()[-4000:]}")
        return 1
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        log.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
