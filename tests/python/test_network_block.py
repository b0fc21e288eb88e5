"""The network settings block's value16: never written unless the caller gave it, either in
full (set_network) or by changing only some fields of what the reader holds (update_network)."""

from __future__ import annotations

import warnings
from ipaddress import IPv4Address
from typing import Any, Dict, List, Tuple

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


# The check on the block as it will stand, on a reader at 192.168.1.200/24 with gateway
# 192.168.1.1 and destination 192.168.1.100 (the simulator's own): (arguments, strict, the
# finding ids, the command codes sent, whether the block is written).
READ_BLOCK, READ_PARAMETER, WRITE_BLOCK = 0x2B, 0x24, 0x2C
STANDING_CASES: Dict[str, Tuple[Dict[str, Any], bool, List[str], List[int], bool]] = {
    "gateway outside the subnet, strict": (
        {"gateway": "10.0.0.2"}, True, ["gateway_outside_subnet"], [READ_BLOCK], False),
    "gateway outside the subnet, warned": (
        {"gateway": "10.0.0.2"}, False, ["gateway_outside_subnet"], [READ_BLOCK, WRITE_BLOCK], True),
    "a new subnet leaves the gateway behind": (
        {"ip": "10.0.0.5", "mask": "255.255.255.0"}, True, ["gateway_outside_subnet"],
        [READ_BLOCK] + [READ_PARAMETER] * 6, False),
    "the values given are enough: nothing sent": (
        {"ip": "192.168.1.255", "mask": "255.255.255.0"}, True, ["ip_is_broadcast_address"], [], False),
    "a gateway that works": ({"gateway": "192.168.1.254"}, True, [], [READ_BLOCK, WRITE_BLOCK], True),
}


@pytest.mark.parametrize("name", list(STANDING_CASES))
def test_update_network_checks_the_block_as_it_will_stand(make_sim: SimulatorFactory, name: str) -> None:
    arguments, strict, findings, codes, written = STANDING_CASES[name]
    sim = make_sim()
    with quennet.connect(sim.names["tcp"]) as reader:
        before = reader.network()
        sim.received()
        with warnings.catch_warnings(record=True) as warned:
            warnings.simplefilter("always")
            if strict and findings:
                with pytest.raises(quennet.SettingsRefused) as refused:
                    reader.update_network(strict=strict, **arguments)
                assert [finding.id for finding in refused.value.findings] == findings
            else:
                reader.update_network(strict=strict, **arguments)
        assert [frame[3] for frame in sim.received()] == codes
        issued = [w.message for w in warned if isinstance(w.message, quennet.SettingsWarning)]
        assert [warning.finding.id for warning in issued] == ([] if strict else findings)
        assert (reader.network() != before) == written
