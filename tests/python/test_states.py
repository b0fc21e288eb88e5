"""Python's Reader in every state of tests/data/entry_states.json, the list every way into the
system is held against.

One table: per state, one cell for each link the state can show on, each with the fixture that
puts the reader in that state (a simulator with a fault, a pty closed at the right moment, a
port held with the library's own lock, a socket that refuses or never accepts, a far end of
this test's own that babbles or hangs up) and the outcome the package documents: the exception
class, its result code and export, a message that names what was tried (the link with its port
or speed, the address when it is not 255), and an end well within the documented time-outs.
A cell may go on with a second call, to show what the state left behind.

The cells wait on time-outs of up to 2.7 s each, so they all run at once, in threads, in one
module fixture; each cell's test then checks what its own run gave.
"""

from __future__ import annotations

import dataclasses
import fcntl
import json
import os
import select
import socket
import subprocess
import sys
import threading
import time
import tty
from concurrent.futures import Future, ThreadPoolExecutor
from contextlib import ExitStack
from pathlib import Path
from typing import Callable, Dict, Iterator, List, Optional, Sequence, Tuple, Type

import pytest

import quennet
from conftest import Simulator

ROOT = Path(__file__).resolve().parents[2]
STATES = ROOT / "tests" / "data" / "entry_states.json"
EXAMPLE = ROOT / "examples" / "read_settings.py"

# The longest any one call may take: the documented worst is 2.7 s (a silent reader over TCP),
# with room for a loaded machine running every cell at once.
LONGEST_S = 8.0
# How long a far end of this test waits for a request before it gives up.
FAR_END_WAIT_S = 10.0
BAUD = quennet.DEFAULT_BAUD
# Bytes that hold no reply header (0x0B) and no frame at all.
BABBLE = b"\x55\xaa" * 2048
# Reader 7's reply to a version request: version 9.9.
OTHER_READERS_VERSION_REPLY = "0B0704000909D8"


class Exited(Exception):
    """A program's end, for the cells that run one: its exit status and standard error."""

    def __init__(self, code: int, function: str, stderr: str) -> None:
        super().__init__(stderr)
        self.code = code
        self.function = function


@dataclasses.dataclass(frozen=True)
class Expect:
    """What a call must end with: an exception of *error* with one of *codes* from *function*,
    or, when *error* is None, the return value *value*."""

    error: Optional[Type[Exception]] = None
    codes: Tuple[int, ...] = ()
    function: str = ""
    value: object = None


@dataclasses.dataclass(frozen=True)
class Outcome:
    """How one call ended and how long it took."""

    raised: Optional[BaseException]
    value: object
    seconds: float


@dataclasses.dataclass
class Run:
    """What a cell's fixture and calls gave: the call in the state, the words its message must
    hold, and the outcome of the call after it, when the cell makes one."""

    first: Outcome
    tried: Tuple[str, ...]
    then: Optional[Outcome] = None
    # What the next call gave before the reader was put in the state, when the cell asked.
    before: object = None


def timed(call: Callable[[], object]) -> Outcome:
    start = time.monotonic()
    try:
        value = call()
    except (quennet.QuennetError, Exited) as error:
        return Outcome(error, None, time.monotonic() - start)
    if isinstance(value, quennet.Reader):
        value.close()
    return Outcome(None, value, time.monotonic() - start)


class Bench:
    """What the cells build their states with; everything it starts ends with the module's
    fixture."""

    def __init__(self, sim_program: str, folder: Path, stack: ExitStack) -> None:
        self._sim_program = sim_program
        self.folder = folder
        self._stack = stack
        self._lock = threading.Lock()
        self._count = 0

    def path(self, name: str) -> Path:
        with self._lock:
            self._count += 1
            return self.folder / f"{self._count}-{name}"

    def sim(self, *args: str) -> Simulator:
        simulator = Simulator(self._sim_program, self.path("sim"), args)
        with self._lock:
            self._stack.callback(simulator.stop)
        return simulator

    def later(self, cleanup: Callable[[], object]) -> None:
        with self._lock:
            self._stack.callback(cleanup)

    def pty(self) -> Pty:
        pty = Pty()
        self.later(pty.close)
        return pty

    def listener(self, backlog: int) -> Tuple[socket.socket, str]:
        listening = socket.socket()
        self.later(listening.close)
        listening.bind(("127.0.0.1", 0))
        listening.listen(backlog)
        return listening, f"tcp:127.0.0.1:{listening.getsockname()[1]}"


class Pty:
    """A pseudo-terminal in raw mode: its master, its slave and the slave as a reader name.
    Closing it twice closes nothing the second time (a descriptor number may be in use again
    by then)."""

    def __init__(self) -> None:
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.name = f"serial:{os.ttyname(self.slave)}"

    def close(self) -> None:
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)
        self.master = self.slave = -1


def tried(name: str, address: int = quennet.DEFAULT_ADDRESS) -> Tuple[str, ...]:
    """The words a failure on *name* names: the link with its port or speed written out, and
    the address when it is not 255."""
    kind, _, rest = name.partition(":")
    if kind == "serial" and "@" not in rest:
        name += f"@{BAUD}"
    if kind == "tcp" and ":" not in rest:
        name += f":{quennet.DEFAULT_TCP_PORT}"
    return (name if address == quennet.DEFAULT_ADDRESS else f"{name} address {address}",)


def on_reader(name: str, call: Callable[[quennet.Reader], object], address: int = 255) -> Run:
    """Opens *name* and runs *call* on it as the cell's call; the open itself must succeed."""
    with quennet.connect(name, address=address) as reader:
        return Run(timed(lambda: call(reader)), tried(name, address))


# -- far ends run by this test's threads ---------------------------------------------------------


class FarEnd:
    """A thread playing the reader's end of a pty master or an accepted TCP connection; it stops
    when the test ends, when the other end goes, or when its work is done."""

    def __init__(self, bench: Bench, work: Callable[[FarEnd, int], None], fd: int = -1,
                 listener: Optional[socket.socket] = None) -> None:
        self._stop_r, self._stop_w = os.pipe()
        self._fd = fd
        self._listener = listener
        self._work = work
        self._thread = threading.Thread(target=self._run, daemon=True)
        bench.later(self._end)
        self._thread.start()

    def _end(self) -> None:
        os.write(self._stop_w, b"x")
        self._thread.join(FAR_END_WAIT_S)
        os.close(self._stop_r)
        os.close(self._stop_w)

    def ready(self, fd: int, writing: bool = False) -> bool:
        """Waits until *fd* can be read (or written); False when the test is ending or after
        FAR_END_WAIT_S."""
        reads = [self._stop_r] + ([] if writing else [fd])
        readable, writable, _ = select.select(reads, [fd] if writing else [], [], FAR_END_WAIT_S)
        return self._stop_r not in readable and bool(readable or writable)

    def _run(self) -> None:
        if self._listener is None:
            self._work(self, self._fd)
            return
        if not self.ready(self._listener.fileno()):
            return
        connection, _ = self._listener.accept()
        with connection:
            self._work(self, connection.fileno())


def babble(end: FarEnd, fd: int) -> None:
    """Sends BABBLE without pause until the other end goes or the test ends."""
    os.set_blocking(fd, False)
    while end.ready(fd, writing=True):
        try:
            os.write(fd, BABBLE)
        except BlockingIOError:
            continue
        except OSError:
            return


def babbling(bench: Bench, link: str) -> Run:
    if link == "tcp":
        listening, name = bench.listener(1)
        FarEnd(bench, babble, listener=listening)
    else:
        pty = bench.pty()
        name = pty.name
        FarEnd(bench, babble, fd=pty.master)
    return on_reader(name, lambda reader: reader.version())


# -- the cells' fixtures, one per state and link ----------------------------------------------


def port_absent_path(bench: Bench) -> Run:
    name = f"serial:{bench.path('ttyQN0')}"
    return Run(timed(lambda: quennet.connect(name)), tried(name))


def port_absent_com(bench: Bench) -> Run:
    # COM40 is /dev/ttyUSB7 unless the ports folder links it elsewhere; the fixture points the
    # ports folder at an empty one.
    if os.path.exists("/dev/ttyUSB7"):
        pytest.skip("this machine has /dev/ttyUSB7, which COM40 names")
    return Run(timed(lambda: quennet.connect("serial:COM40")), tried("serial:COM40"))


def no_terminal_device(bench: Bench) -> Run:
    return Run(timed(lambda: quennet.connect("serial:/dev/null")), tried("serial:/dev/null"))


def no_terminal_file(bench: Bench) -> Run:
    plain = bench.path("plain-file")
    plain.write_bytes(b"")
    name = f"serial:{plain}"
    return Run(timed(lambda: quennet.connect(name)), tried(name))


def port_busy(bench: Bench) -> Run:
    pty = bench.pty()
    held = os.open(os.ttyname(pty.slave), os.O_RDWR | os.O_NOCTTY)
    bench.later(lambda: os.close(held))
    fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as another program holding the port
    return Run(timed(lambda: quennet.connect(pty.name)), tried(pty.name))


def port_gone_before_request(bench: Bench) -> Run:
    pty = bench.pty()
    with quennet.connect(pty.name) as reader:
        pty.close()
        return Run(timed(reader.version), tried(pty.name), then=timed(reader.version))


def port_gone_mid_reply(bench: Bench) -> Run:
    pty = bench.pty()

    def hang_up(end: FarEnd, fd: int) -> None:
        if end.ready(fd):
            os.read(fd, 512)
            os.write(fd, bytes((0x0B, 0xFF, 0x04)))  # a version reply's header, then the far end goes
        pty.close()

    FarEnd(bench, hang_up, fd=pty.master)
    return on_reader(pty.name, lambda reader: reader.version())


def silent(bench: Bench, link: str) -> Run:
    return on_reader(bench.sim("--fault", "all:silent").names[link], lambda reader: reader.version())


def silent_at_that_address(bench: Bench) -> Run:
    # A reader at address 7 takes no frame for address 5.
    name = bench.sim("--address", "7").names["serial"]
    return on_reader(name, lambda reader: reader.version(), address=5)


def late(bench: Bench, link: str) -> Run:
    # Past the link's receive time-out (2 s, 650 ms), within the quiet wait that follows it.
    delay = "2500ms" if link == "tcp" else "1000ms"
    name = bench.sim("--fault", f"0x22:delay={delay}").names[link]
    with quennet.connect(name) as reader:
        before = reader.rf_power()
        first = timed(reader.version)
        # The late version reply is no answer to the next command, whose reply is longer.
        then = timed(reader.rf_power)
    return Run(first, tried(name), then=then, before=before)


def other_speed(bench: Bench) -> Run:
    simulator = bench.sim("--baud", "57600")
    return on_reader(simulator.names["serial"], lambda reader: reader.version())


def other_address(bench: Bench, link: str) -> Run:
    name = bench.sim("--fault", f"0x22:reply={OTHER_READERS_VERSION_REPLY}").names[link]
    run = on_reader(name, lambda reader: reader.version(), address=5)
    # Addressed to any reader, the same reply is the answer.
    with quennet.connect(name) as reader:
        run.then = timed(reader.version)
    return run


def tcp_refused(bench: Bench) -> Run:
    # Bound and not listening: the port stays this test's, and connecting to it is refused.
    holder = socket.socket()
    bench.later(holder.close)
    holder.bind(("127.0.0.1", 0))
    name = f"tcp:127.0.0.1:{holder.getsockname()[1]}"
    return Run(timed(lambda: quennet.connect(name)), tried(name))


def never_accepts_backlog_full(bench: Bench) -> Run:
    # A backlog of 0 holds one connection; with it taken, the kernel answers no further one.
    listening, name = bench.listener(0)
    first = socket.create_connection(listening.getsockname(), timeout=FAR_END_WAIT_S)
    bench.later(first.close)
    return Run(timed(lambda: quennet.connect(name)), tried(name))


def never_accepts_connected(bench: Bench) -> Run:
    # The kernel completes the connection; the program behind the port never takes it.
    _, name = bench.listener(1)
    return on_reader(name, lambda reader: reader.version())


def closed_mid_reply(bench: Bench) -> Run:
    name = bench.sim("--fault", "all:close-after=3").names["tcp"]
    with quennet.connect(name) as reader:
        return Run(timed(reader.version), tried(name), then=timed(reader.version))


def output_unwritable(bench: Bench) -> Run:
    port = bench.sim().names["tcp"].rsplit(":", 1)[1]
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))

    def run_example() -> object:
        with open("/dev/full", "w") as full:
            ended = subprocess.run([sys.executable, str(EXAMPLE), "127.0.0.1", port], stdout=full,
                                   stderr=subprocess.PIPE, env=environment, timeout=LONGEST_S, check=False)
        raise Exited(ended.returncode, EXAMPLE.name, ended.stderr.decode(errors="replace"))

    return Run(timed(run_example), ("No space left on device",))


# -- the table -------------------------------------------------------------------------------


@dataclasses.dataclass(frozen=True)
class Cell:
    state: str
    case: str
    build: Callable[[Bench], Run]
    expect: Expect
    then: Optional[Expect] = None

    @property
    def id(self) -> str:
        return f"{self.state}-{self.case}"


def both_links(state: str, build: Callable[[Bench, str], Run], expect: Expect, then: Optional[Expect] = None) -> List[Cell]:
    def on(link: str) -> Callable[[Bench], Run]:
        return lambda bench: build(bench, link)

    return [Cell(state, link, on(link), expect, then) for link in ("tcp", "serial")]


OPEN_MISSING = Expect(quennet.LinkError, (-3,), "Serial_OpenSeries")
OPEN_NO_SETTINGS = Expect(quennet.LinkError, (-4,), "Serial_OpenSeries")
CONNECT_FAILED = Expect(quennet.LinkError, (-2,), "Socket_ConnectSocket")
NO_REPLY = Expect(quennet.NoReply, (201,), "Config_GetLocatorVersion")
REFUSED = Expect(quennet.ReplyRefused, (301,), "Config_GetLocatorVersion")
# The next call gives what it gave before the reader was put in the state.
AS_BEFORE = object()
# A connection the reader closed: sending fails, or nothing comes back.
GONE = Expect(quennet.QuennetError, (101, 201), "Config_GetLocatorVersion")

CELLS: List[Cell] = [
    Cell("port_absent", "device-path", port_absent_path, OPEN_MISSING),
    Cell("port_absent", "com-name", port_absent_com, OPEN_MISSING),
    Cell("not_a_terminal", "dev-null", no_terminal_device, OPEN_NO_SETTINGS),
    Cell("not_a_terminal", "plain-file", no_terminal_file, OPEN_NO_SETTINGS),
    Cell("port_busy", "serial", port_busy, OPEN_MISSING),
    Cell("port_gone_before_request", "serial", port_gone_before_request, NO_REPLY, then=NO_REPLY),
    Cell("port_gone_mid_reply", "serial", port_gone_mid_reply, NO_REPLY),
    *both_links("silent", silent, NO_REPLY),
    Cell("silent", "other-address", silent_at_that_address, NO_REPLY),
    *both_links("babbling", babbling, REFUSED),
    *both_links("late", late, NO_REPLY, then=Expect(value=AS_BEFORE)),
    Cell("other_speed", "serial", other_speed, REFUSED),
    *both_links("other_address", other_address, NO_REPLY, then=Expect(value=quennet.Version(9, 9))),
    Cell("tcp_refused", "tcp", tcp_refused, CONNECT_FAILED),
    Cell("never_accepts", "backlog-full", never_accepts_backlog_full, CONNECT_FAILED),
    Cell("never_accepts", "connected", never_accepts_connected, NO_REPLY),
    Cell("closed_mid_reply", "tcp", closed_mid_reply, NO_REPLY, then=GONE),
    # The write fails in print (status 1) or when Python flushes at exit (status 120).
    Cell("output_unwritable", "example-to-dev-full", output_unwritable, Expect(Exited, (1, 120), EXAMPLE.name)),
]

# The states this table has no cell for, each with the reason.
NOT_BUILDABLE: Dict[str, str] = {}


def state_ids() -> List[str]:
    with STATES.open() as states:
        return [state["id"] for state in json.load(states)["states"]]


def test_every_state_has_a_cell_or_a_reason() -> None:
    ids = state_ids()
    with_cells = {cell.state for cell in CELLS}
    assert sorted(with_cells | set(NOT_BUILDABLE)) == sorted(ids)
    assert not with_cells & set(NOT_BUILDABLE)
    assert all(reason for reason in NOT_BUILDABLE.values())


@pytest.fixture(scope="module")
def runs(sim_program: str, tmp_path_factory: pytest.TempPathFactory) -> Iterator[Dict[str, "Future[Run]"]]:
    """Every cell's run, all at once; their fixtures end once the last has."""
    folder = tmp_path_factory.mktemp("states")
    (folder / "config").mkdir()
    with pytest.MonkeyPatch.context() as patch, ExitStack() as stack:
        patch.setenv("XDG_CONFIG_HOME", str(folder / "config"))  # an empty ports folder
        bench = Bench(sim_program, folder, stack)
        with ThreadPoolExecutor(max_workers=len(CELLS)) as pool:
            futures = {cell.id: pool.submit(cell.build, bench) for cell in CELLS}
        yield futures


def mismatches(what: str, expect: Expect, outcome: Outcome, words: Sequence[str]) -> List[str]:
    found: List[str] = []
    if outcome.seconds >= LONGEST_S:
        found.append(f"{what} took {outcome.seconds:.1f} s")
    if expect.error is None:
        if outcome.raised is not None or outcome.value != expect.value:
            found.append(f"{what} gave {outcome.raised or outcome.value!r}, not {expect.value!r}")
        return found
    raised = outcome.raised
    if not isinstance(raised, expect.error):
        return found + [f"{what} gave {raised or outcome.value!r}, not {expect.error.__name__}"]
    code, function = getattr(raised, "code"), getattr(raised, "function")
    if code not in expect.codes or function != expect.function:
        found.append(f"{what} raised {code} from {function}, not {expect.codes} from {expect.function}")
    found += [f"{what}'s message {str(raised)!r} does not name {word!r}" for word in words if word not in str(raised)]
    return found


@pytest.mark.parametrize("cell", CELLS, ids=[cell.id for cell in CELLS])
def test_state(cell: Cell, runs: Dict[str, "Future[Run]"]) -> None:
    run = runs[cell.id].result()
    found = mismatches("the call", cell.expect, run.first, run.tried)
    if cell.then is not None:
        assert run.then is not None
        then = cell.then if cell.then.value is not AS_BEFORE else Expect(value=run.before)
        found += mismatches("the next call", then, run.then, run.tried)
    assert not found, "\n".join(found)
