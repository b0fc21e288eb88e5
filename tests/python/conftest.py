"""Fixtures for the binding's tests: simulated readers, started as separate processes.

The tests need two things from the build, named by environment variables (scripts/test sets
them for the default preset):
  QUENNET_SIM      the quennet-sim program (else quennet-sim on PATH)
  QUENNET_LIBRARY  the library file (else the package's own lookup: its folder, an installed copy)
Each simulator listens on TCP on 127.0.0.1 (a port the kernel picks) and on a pty, and traces
every frame to a file that the tests read back.
"""

from __future__ import annotations

import os
import select
import shutil
import subprocess
from pathlib import Path
from typing import Callable, Dict, Iterator, List, Sequence

import pytest

import quennet
from quennet._library import Library

START_TIMEOUT_S = 10.0
LINKS = ("tcp", "serial")


class Simulator:
    """One quennet-sim process with its TCP and pty front ends and its frame trace."""

    def __init__(self, program: str, folder: Path, args: Sequence[str]) -> None:
        folder.mkdir(parents=True, exist_ok=True)
        self._trace_path = folder / "trace.txt"
        self._trace = self._trace_path.open("wb")
        self._read_upto = 0
        self._process = subprocess.Popen(
            [program, "--tcp", "--pty", "--trace", *args],
            stdout=subprocess.PIPE,
            bufsize=0,  # unbuffered, so select() sees every line still to be read
            stderr=self._trace,
        )
        lines = [self._line(), self._line()]
        fronts = dict(line.split(" ", 1) for line in lines)
        self.names: Dict[str, str] = {"tcp": f"tcp:{fronts['tcp']}", "serial": f"serial:{fronts['pty']}"}

    def _line(self) -> str:
        assert self._process.stdout is not None
        ready, _, _ = select.select([self._process.stdout], [], [], START_TIMEOUT_S)
        line = self._process.stdout.readline().decode() if ready else ""
        if not line:
            self.stop()
            raise RuntimeError(f"quennet-sim did not start: {self._trace_path.read_text(errors='replace')}")
        return line.strip()

    def received(self) -> List[bytes]:
        """The frames the simulator received since the last call."""
        with self._trace_path.open("rb") as trace:
            trace.seek(self._read_upto)
            text = trace.read()
        self._read_upto += len(text)
        lines = text.decode().splitlines()
        return [bytes.fromhex(line[3:]) for line in lines if line.startswith("rx ")]

    def stop(self) -> None:
        self._process.terminate()
        self._process.wait(timeout=START_TIMEOUT_S)
        if self._process.stdout is not None:
            self._process.stdout.close()
        self._trace.close()


SimulatorFactory = Callable[..., Simulator]


@pytest.fixture(scope="session", autouse=True)
def library() -> Library:
    """Fails the run at once, with the reason, when the library cannot be found."""
    try:
        return quennet.load_library()
    except quennet.LibraryNotFound as error:
        pytest.exit(f"{error} (set {quennet.ENVIRONMENT_VARIABLE} to libquennet.so.1)", returncode=2)


@pytest.fixture(scope="session")
def sim_program() -> str:
    """The quennet-sim program; fails the run at once when there is none."""
    program = os.environ.get("QUENNET_SIM") or shutil.which("quennet-sim")
    if not program:
        pytest.exit("set QUENNET_SIM to the quennet-sim program (or put it on PATH)", returncode=2)
    return program


@pytest.fixture(scope="session")
def sim(sim_program: str, tmp_path_factory: pytest.TempPathFactory) -> Iterator[Simulator]:
    """A well-behaved reader shared by the tests that leave it as they found it."""
    simulator = Simulator(sim_program, tmp_path_factory.mktemp("sim"), [])
    yield simulator
    simulator.stop()


@pytest.fixture
def make_sim(sim_program: str, tmp_path: Path) -> Iterator[SimulatorFactory]:
    """Starts simulators with their own options (faults); stops them after the test."""
    started: List[Simulator] = []

    def start(*args: str) -> Simulator:
        simulator = Simulator(sim_program, tmp_path / f"sim{len(started)}", args)
        started.append(simulator)
        return simulator

    yield start
    for simulator in started:
        simulator.stop()


@pytest.fixture(params=LINKS)
def link(request: pytest.FixtureRequest) -> str:
    """Each test that takes it runs once over TCP and once over the pty."""
    kind: str = request.param
    return kind


@pytest.fixture
def reader(sim: Simulator, link: str) -> Iterator[quennet.Reader]:
    """The shared simulator over one link, its trace emptied."""
    with quennet.connect(sim.names[link]) as opened:
        sim.received()
        yield opened
