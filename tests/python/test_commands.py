"""Every Reader method over both links: the frames the simulated reader received, and the
values decoded from its replies."""

from __future__ import annotations

import threading
from typing import Any, Callable, Iterator, List, NamedTuple, Sequence

import pytest

import quennet
from conftest import Simulator, SimulatorFactory


def frames(*texts: str) -> List[bytes]:
    return [bytes.fromhex(text) for text in texts]


class Case(NamedTuple):
    name: str
    run: Callable[[quennet.Reader], Any]
    sent: Sequence[str]
    result: Any


def set_then_get(setter: Callable[[quennet.Reader], None], getter: Callable[[quennet.Reader], Any]) -> Callable[[quennet.Reader], Any]:
    def run(reader: quennet.Reader) -> Any:
        setter(reader)
        return getter(reader)

    return run


NETWORK = quennet.NetworkSettings.from_text("192.168.1.100", "255.255.255.0", "192.168.1.1", 100)

# Each case leaves the shared reader as a following case may find it: a getter is preceded by
# the setter that fixes what it reads.
CASES = [
    Case("version", lambda r: r.version(), ["0A FF 02 22 D3"], quennet.Version(1, 2)),
    Case("reset", lambda r: r.reset(), ["0A FF 02 21 D4"], None),
    Case("baud code", lambda r: r.set_baud_code(7), ["0A FF 03 20 07 CD"], None),
    Case("error query", lambda r: r.error_query(), ["0A FF 02 3E B7"], None),
    Case(
        "network block",
        set_then_get(lambda r: r.set_network(NETWORK), lambda r: r.network()),
        ["0A FF 10 2C C0 A8 01 64 FF FF FF 00 C0 A8 01 01 00 64 23", "0A FF 02 2B CA"],
        NETWORK,
    ),
    Case(
        "parameters wrap from 255 to 0",
        set_then_get(lambda r: r.write_parameters(255, b"\x12\x34"), lambda r: r.read_parameters(255, 2)),
        ["0A FF 04 23 FF 12 BF", "0A FF 04 23 00 34 9C", "0A FF 03 24 FF D1", "0A FF 03 24 00 D0"],
        b"\x12\x34",
    ),
    Case(
        "rf power",
        set_then_get(lambda r: r.set_rf_power(b"\x1e" * 4), lambda r: r.rf_power()),
        ["0A FF 06 25 1E 1E 1E 1E 54", "0A FF 02 26 CF"],
        b"\x1e" * 4,
    ),
    Case(
        "frequency points",
        set_then_get(lambda r: r.set_frequency_points([1, 2, 3]), lambda r: r.frequency_points()),
        ["0A FF 06 27 03 01 02 03 C1", "0A FF 02 28 CD"],
        quennet.FrequencyPoints((1, 2, 3)),
    ),
    Case(
        "frequency one-point form",
        set_then_get(
            lambda r: r.set_frequency_points(quennet.FrequencyPoints((7,), one_point_form=True)),
            lambda r: r.frequency_points(),
        ),
        ["0A FF 04 27 00 07 C5", "0A FF 02 28 CD"],
        quennet.FrequencyPoints((7,), one_point_form=True),
    ),
    Case(
        "antenna",
        set_then_get(lambda r: r.set_antenna(1), lambda r: r.antenna().antenna),
        ["0A FF 03 29 01 CA", "0A FF 02 2A CB"],
        1,
    ),
    Case(
        "tag mode",
        set_then_get(lambda r: r.set_tag_mode(0), lambda r: r.tag_mode()),
        ["0A FF 03 15 00 DF", "0A FF 02 16 DF"],
        0,
    ),
    Case("test mode", lambda r: r.set_test_mode(1), ["0A FF 03 2F 01 C4"], None),
    Case(
        "sensitivity",
        set_then_get(lambda r: r.set_sensitivity(5), lambda r: r.sensitivity()),
        ["0A FF 04 23 6F 05 5C", "0A FF 03 24 6F 61"],
        5,
    ),
    Case("output port", lambda r: r.set_output_port(1, 1), ["0A FF 04 2D 01 01 C4"], None),
    Case("input port", lambda r: r.input_port(1), ["0A FF 03 2E 01 C5"], 0),
    Case(
        "clock",
        set_then_get(lambda r: r.set_clock(quennet.ReaderTime(1, 2, 3, 4, 5, 6, 7)), lambda r: r.clock()),
        ["0A FF 09 10 01 02 03 04 05 06 07 C2", "0A FF 02 11 E4"],
        quennet.ReaderTime(1, 2, 3, 4, 5, 6, 7),
    ),
    Case("identify tags", lambda r: r.identify_tags(), ["0A FF 02 90 65"], None),
    Case("rf off", lambda r: r.rf_off(), ["0A FF 02 91 64"], None),
    Case("reader status", lambda r: r.reader_status(), ["0A FF 02 9D 58"], 0),
    Case(
        "raw exchange appends the checksum",
        lambda r: r.exchange(bytes.fromhex("0AFF0222")),
        ["0A FF 02 22 D3"],
        bytes.fromhex("0BFF04000102EF"),
    ),
]


@pytest.mark.parametrize("case", CASES, ids=[case.name for case in CASES])
def test_command_frames_and_values(reader: quennet.Reader, sim: Simulator, case: Case) -> None:
    assert case.run(reader) == case.result
    assert sim.received() == frames(*case.sent)


# Replies a reader with tags in its field would give, canned per command code, with the
# values the binding must decode from them.
CANNED = [
    ("0x2E", "0BFF030001F2", lambda r: r.input_port(1), 1),
    ("0x11", "0BFF090001020304050607D1", lambda r: r.clock(), quennet.ReaderTime(1, 2, 3, 4, 5, 6, 7)),
    ("0x28", "0BFF04000007EB", lambda r: r.frequency_points(), quennet.FrequencyPoints((7,), one_point_form=True)),
    ("0x2A", "0BFF04000104ED", lambda r: r.antenna(), quennet.Antenna(1, 4)),
    ("0x24", "0BFF030005EE", lambda r: r.sensitivity(), 5),
    ("0x16", "0BFF030001F2", lambda r: r.tag_mode(), 1),
    ("0x9D", "0BFF030001F2", lambda r: r.reader_status(), 1),
    ("0x92", "0BFF070001E0E1E2E368", lambda r: r.tag_control(b"\x01\x02\x03\x04", 7), bytes.fromhex("01E0E1E2E3")),
    (
        "0x93",
        "0BFF0A0001E0E1E2E3AABBCC34",
        lambda r: r.tag_read(b"\x01\x02\x03\x04", 0x10, 3),
        quennet.TagReadResult(bytes.fromhex("01E0E1E2E3"), bytes.fromhex("AABBCC")),
    ),
    (
        "0x94",
        "0BFF070002F0F1F2F327",
        lambda r: r.tag_write(b"\x01\x02\x03\x04", 0x10, b"\xaa\xbb\xcc"),
        bytes.fromhex("02F0F1F2F3"),
    ),
    (
        "0x9A",
        "0BFF190002011112131415161718400102212223242526272841028C",
        lambda r: r.tag_records(),
        [
            quennet.TagRecord(bytes.fromhex("0111121314151617184001")),
            quennet.TagRecord(bytes.fromhex("0221222324252627284102")),
        ],
    ),
]


@pytest.fixture(scope="module")
def canned(sim_program: str, tmp_path_factory: pytest.TempPathFactory) -> Iterator[Simulator]:
    args: List[str] = []
    for code, reply, _, _ in CANNED:
        args += ["--fault", f"{code}:reply={reply}"]
    simulator = Simulator(sim_program, tmp_path_factory.mktemp("canned"), args)
    yield simulator
    simulator.stop()


@pytest.mark.parametrize("code, reply, run, expected", CANNED, ids=[case[0] for case in CANNED])
def test_decoded_from_canned_reply(canned: Simulator, link: str, code: str, reply: str, run: Callable[[quennet.Reader], Any], expected: Any) -> None:
    with quennet.connect(canned.names[link]) as reader:
        assert run(reader) == expected


def test_tag_access_frames(canned: Simulator, link: str) -> None:
    access = b"\x01\x02\x03\x04"
    with quennet.connect(canned.names[link]) as reader:
        canned.received()
        reader.tag_control(access, 7)
        reader.tag_read(access, 0x10, 3)
        reader.tag_write(access, 0x10, b"\xaa\xbb\xcc")
        reader.tag_records()
    assert canned.received() == frames(
        "0A FF 07 92 01 02 03 04 07 4D",
        "0A FF 08 93 01 02 03 04 10 03 3F",
        "0A FF 0B 94 01 02 03 04 10 03 AA BB CC 0A",
        "0A FF 02 9A 5B",
    )


def test_tag_records_empty(make_sim: SimulatorFactory, link: str) -> None:
    sim = make_sim("--fault", "0x9A:reply=0BFF030000F3")
    with quennet.connect(sim.names[link]) as reader:
        assert reader.tag_records() == []


def test_reader_address_travels_in_every_frame(sim: Simulator, link: str) -> None:
    with quennet.connect(sim.names[link], address=3) as reader:
        sim.received()
        assert reader.version() == quennet.Version(1, 2)
    assert sim.received() == frames("0A 03 02 22 CF")


def test_frame_without_reply_over_tcp(sim: Simulator) -> None:
    with quennet.connect(sim.names["tcp"]) as reader:
        assert reader.exchange(bytes.fromhex("0AFF023F")) == b""
        # The link is still in step: the next exchange gets its own reply.
        assert reader.version() == quennet.Version(1, 2)


def test_one_reader_shared_by_threads_serialises_its_exchanges(sim: Simulator, link: str) -> None:
    failures: List[BaseException] = []
    with quennet.connect(sim.names[link]) as reader:
        sim.received()

        def ask() -> None:
            try:
                for _ in range(15):
                    assert reader.version() == quennet.Version(1, 2)
            except BaseException as error:  # noqa: BLE001 - reported by the main thread
                failures.append(error)

        threads = [threading.Thread(target=ask) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert failures == []
    assert len(sim.received()) == 60
