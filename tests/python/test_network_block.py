"""The network settings block's value16: never written unless the caller gave it, either in
full (set_network) or by changing only some fields of what the reader holds (update_network)."""

from __future__ import annotations

from ipaddress import IPv4Address

import pytest

import quennet
from conftest import SimulatorFactory


def test_value16_has_no_default() -> None:
    with pytest.raises(TypeError, match="value16"):
        quennet.NetworkSettings.from_text("192.168.1.100", "255.255.255.0", "192.168.1.1")  # type: ignore[call-arg]
    with pytest.raises(TypeError, match="value16"):
        quennet.NetworkSettings(IPv4Address("192.168.1.100"), IPv4Address("255.255.255.0"), IPv4Address("192.168.1.1"))  # type: ignore[call-arg]


def test_update_network_keeps_the_fields_not_given(make_sim: SimulatorFactory) -> None:
    sim = make_sim()
    with quennet.connect(sim.names["tcp"]) as reader:
        before = quennet.NetworkSettings.from_text("10.1.2.3", "255.255.0.0", "10.1.0.1", 0x1234)
        reader.set_network(before)
        sim.received()

        written = reader.update_network(gateway="10.1.0.254")

        assert written == quennet.NetworkSettings.from_text("10.1.2.3", "255.255.0.0", "10.1.0.254", 0x1234)
        # Read first, then one write carrying the reader's own value16 (0x12 0x34).
        assert sim.received() == [
            bytes.fromhex("0AFF022BCA"),
            bytes.fromhex("0AFF102C 0A010203 FFFF0000 0A0100FE 1234 5E"),
        ]
        assert reader.network() == written


def test_update_network_changes_value16_only_when_given(make_sim: SimulatorFactory) -> None:
    sim = make_sim()
    with quennet.connect(sim.names["serial"]) as reader:
        reader.set_network(quennet.NetworkSettings.from_text("10.1.2.3", "255.255.0.0", "10.1.0.1", 7))
        written = reader.update_network(ip=IPv4Address("10.1.2.4"), value16=8)
        assert written == quennet.NetworkSettings.from_text("10.1.2.4", "255.255.0.0", "10.1.0.1", 8)
        assert reader.network() == written


def test_update_network_writes_nothing_when_the_read_fails(make_sim: SimulatorFactory) -> None:
    sim = make_sim("--fault", "0x2B:status=4")
    with quennet.connect(sim.names["tcp"]) as reader:
        sim.received()
        with pytest.raises(quennet.ReplyRefused) as raised:
            reader.update_network(mask="255.255.255.0")
    assert raised.value.function == "Config_GetIntrnetAccess"
    assert [frame[3] for frame in sim.received()] == [0x2B]
