"""The field tool's Read and Set as settings() and set_settings(): where each value goes, the
text forms, and round trips for any valid values."""

from __future__ import annotations

from ipaddress import IPv4Address
from typing import Dict, List

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quennet
from conftest import Simulator, SimulatorFactory

SETTINGS = quennet.ReaderSettings(
    mac=quennet.mac_from_text("00E04C554800"),
    network=quennet.NetworkSettings.from_text("192.168.1.200", "255.255.255.0", "192.168.1.1", 300),
    destination_ip=IPv4Address("192.168.1.50"),
    destination_port=300,
)


def parameter_writes(frames: List[bytes]) -> Dict[int, int]:
    """Parameter memory address -> byte, from the write frames (command 0x23) received."""
    return {frame[4]: frame[5] for frame in frames if frame[3] == 0x23}


def test_set_settings_writes_the_tool_layout(reader: quennet.Reader, sim: Simulator) -> None:
    reader.set_settings(SETTINGS)
    sent = sim.received()
    assert [frame[3] for frame in sent] == [0x23] * 6 + [0x2C] + [0x23] * 6
    assert parameter_writes(sent) == dict(
        zip(range(176, 188), bytes.fromhex("00E04C554800") + bytes.fromhex("C0A801322C01"))
    )
    assert sent[6] == bytes.fromhex("0AFF102CC0A801C8FFFFFF00C0A80101012CF6")


def test_settings_reads_back_what_was_set(reader: quennet.Reader, sim: Simulator) -> None:
    reader.set_settings(SETTINGS)
    sim.received()
    read = reader.settings()
    assert read == SETTINGS
    assert read.mac_text == "00E04C554800"
    sent = sim.received()
    assert sent[0] == bytes.fromhex("0AFF0324B020")
    assert [frame[4] for frame in sent if frame[3] == 0x24] == list(range(176, 188))
    assert sent[6] == bytes.fromhex("0AFF022BCA")


def test_set_settings_stops_at_the_first_failure(make_sim: SimulatorFactory) -> None:
    sim = make_sim("--fault", "0x2C:status=4")
    with quennet.connect(sim.names["tcp"]) as reader:
        with pytest.raises(quennet.ReplyRefused) as raised:
            reader.set_settings(SETTINGS)
    assert raised.value.function == "Config_SetIntrnetAccess"
    assert sorted(parameter_writes(sim.received())) == list(range(176, 182))


@pytest.mark.parametrize(
    "mac, text",
    [
        (bytes.fromhex("00E04C554800"), "00E04C554800"),
        (bytes.fromhex("0A0B0C0D0E0F"), "0A0B0C0D0E0F"),
    ],
)
def test_mac_text_forms(mac: bytes, text: str) -> None:
    assert quennet.mac_to_text(mac) == text
    assert quennet.mac_from_text(text) == mac
    assert quennet.mac_from_text(text.lower()) == mac


addresses = st.builds(IPv4Address, st.integers(0, 2**32 - 1))
reader_settings = st.builds(
    quennet.ReaderSettings,
    mac=st.binary(min_size=6, max_size=6),
    network=st.builds(quennet.NetworkSettings, addresses, addresses, addresses, st.integers(0, 0xFFFF)),
    destination_ip=addresses,
    destination_port=st.integers(0, 0xFFFF),
)

# 26 exchanges per example: enough examples to reach the byte-order edges, few enough to stay
# quick. No example database: the run leaves no files behind.
ROUND_TRIP = settings(
    max_examples=25, deadline=None, database=None, suppress_health_check=[HealthCheck.function_scoped_fixture]
)


@pytest.mark.parametrize("kind", ["tcp", "serial"])
@ROUND_TRIP
@given(written=reader_settings)
def test_settings_round_trip(sim: Simulator, kind: str, written: quennet.ReaderSettings) -> None:
    with quennet.connect(sim.names[kind]) as reader:
        reader.set_settings(written)
        assert reader.settings() == written



def test_set_settings_cut_off_says_how_far_it_got(make_sim: SimulatorFactory, link: str) -> None:
    sim = make_sim("--fault", "0x23:silent-after=3")
    with quennet.connect(sim.names[link]) as reader:
        with pytest.raises(quennet.NoReply) as raised:
            reader.set_settings(SETTINGS)
        assert raised.value.partial == quennet.PartialWrite(
            written=("mac bytes 1-3 (00 E0 4C)",),
            unconfirmed=("mac byte 4 (55)",),
            not_sent=("mac bytes 5-6 (48 00)", "network block", "destination bytes 1-6 (C0 A8 01 32 2C 01)"),
            reader_holds={"mac": "00 E0 4C ?? ?? ??"},
        )
        message = str(raised.value)
        assert "written: mac bytes 1-3 (00 E0 4C)" in message
        assert "write the same values again" in message
        # The reader took the byte it never confirmed: "taken or not" was right to say so.
        assert reader.settings().mac[:4] == bytes.fromhex("00E04C55")


def test_write_parameters_cut_off_names_its_bytes(make_sim: SimulatorFactory, link: str) -> None:
    sim = make_sim("--fault", "0x23:silent-after=1")
    with quennet.connect(sim.names[link]) as reader:
        with pytest.raises(quennet.NoReply) as raised:
            reader.write_parameters(10, b"\x01\x02\x03")
        partial = raised.value.partial
        assert partial is not None
        assert partial.written == ("parameters from 10 byte 1 (01)",)
        assert partial.unconfirmed == ("parameters from 10 byte 2 (02)",)
        assert partial.not_sent == ("parameters from 10 byte 3 (03)",)


def test_a_failure_that_writes_nothing_has_no_partial(make_sim: SimulatorFactory, link: str) -> None:
    sim = make_sim("--fault", "all:silent")
    with quennet.connect(sim.names[link]) as reader:
        with pytest.raises(quennet.NoReply) as raised:
            reader.version()
        assert raised.value.partial is None
