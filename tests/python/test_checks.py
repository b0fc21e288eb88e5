"""The settings check against the table the command line's check is tested with
(tests/data/settings_checks.json): its catalogue, every case and the exact sentences."""

from __future__ import annotations

import json
from ipaddress import IPv4Address
from pathlib import Path
from typing import Any, Dict, List, Mapping

import pytest

import quennet
from quennet.checks import FINDINGS, blocks_to_read

SOURCE_TREE = Path(__file__).resolve().parents[2]
TABLE: Dict[str, Any] = json.loads((SOURCE_TREE / "tests" / "data" / "settings_checks.json").read_text())
CASES: Dict[str, Dict[str, Any]] = {case["name"]: case for case in TABLE["cases"]}
EVERYTHING_WRONG: Dict[str, Any] = CASES["everything wrong"]["settings"]


def ids(settings: Any) -> List[str]:
    return [finding.id for finding in quennet.check_settings(settings)]


def test_the_catalogue_is_the_tables() -> None:
    ours = [(kind.id, kind.severity, kind.template) for kind in FINDINGS]
    assert ours == [(finding["id"], finding["severity"], finding["text"]) for finding in TABLE["findings"]]


@pytest.mark.parametrize("name", list(CASES))
def test_case(name: str) -> None:
    case = CASES[name]
    findings = quennet.check_settings(case["settings"])
    assert [finding.id for finding in findings] == case["findings"]
    severities = {kind.id: kind.severity for kind in FINDINGS}
    assert all(finding.severity == severities[finding.id] for finding in findings)
    assert all("{" not in finding.text for finding in findings)


@pytest.mark.parametrize("message", TABLE["messages"], ids=lambda message: str(message["text"][:30]))
def test_message(message: Dict[str, Any]) -> None:
    assert [finding.text for finding in quennet.check_settings(message["settings"])] == [message["text"]]


def test_the_three_forms_give_the_same_findings() -> None:
    given = EVERYTHING_WRONG
    network = quennet.NetworkSettings.from_text(given["ip"], given["mask"], given["gateway"], value16=0)
    reader = quennet.ReaderSettings(
        mac=quennet.mac_from_text(given["mac"]),
        network=network,
        destination_ip=IPv4Address(given["dest_ip"]),
        destination_port=given["dest_port"],
    )
    assert quennet.check_settings(reader) == quennet.check_settings(given)
    only_network = {name: given[name] for name in ("ip", "mask", "gateway")}
    assert quennet.check_settings(network) == quennet.check_settings(only_network)
    assert ids(network) == ["ip_is_broadcast_address", "gateway_outside_subnet"]


def test_values_in_either_form_read_the_same() -> None:
    # Addresses as IPv4Address, the MAC as bytes or in any text form mac_from_text takes.
    as_values = {"mac": bytearray.fromhex("01005e000001"), "ip": IPv4Address("192.168.1.50"),
                 "mask": IPv4Address("255.255.255.0"), "gateway": IPv4Address("192.168.2.1")}
    as_text = {"mac": "01-00-5e-00-00-01", "ip": "192.168.1.50", "mask": "255.255.255.0", "gateway": "192.168.2.1"}
    findings = quennet.check_settings(as_values)
    assert findings == quennet.check_settings(as_text)
    assert [finding.text for finding in findings if finding.id == "mac_multicast"] == [
        "The MAC address 01:00:5E:00:00:01 is a multicast address: the low bit of its first byte is set."
    ]


@pytest.mark.parametrize(
    "settings, findings",
    [
        # Every address of a /31 or /32 is a host's: a destination there is no broadcast.
        ({"ip": "10.0.0.0", "mask": "255.255.255.254", "dest_ip": "10.0.0.1"}, []),
        ({"ip": "10.0.0.1", "mask": "255.255.255.255", "dest_ip": "10.0.0.1"}, []),
        ({"ip": "10.0.0.1", "mask": "255.255.255.252", "dest_ip": "10.0.0.3"}, ["destination_is_broadcast_address"]),
        # A mask with holes defines no subnet to place the rest in.
        ({"ip": "192.168.1.0", "mask": "255.255.0.255", "dest_ip": "192.168.1.255"}, ["mask_not_contiguous"]),
        # None is a field not given.
        ({"ip": None, "mask": "255.0.255.0", "gateway": None, "dest_port": None}, ["mask_not_contiguous"]),
    ],
)
def test_edges_beyond_the_table(settings: Mapping[str, Any], findings: List[str]) -> None:
    assert ids(settings) == findings


@pytest.mark.parametrize(
    "settings, error, match",
    [
        ({"ip": "192.168.1"}, ValueError, "^ip: "),
        ({"dest_ip": "192.168.1.300"}, ValueError, "^dest_ip: "),
        ({"mac": "00:E0:4C:55:48"}, ValueError, "12 hexadecimal digits"),
        ({"mac": bytes(5)}, ValueError, "mac must be 6 bytes"),
        ({"dest_port": 65536}, ValueError, "dest_port must be 0 to 65535"),
        ({"dest_port": -1}, ValueError, "dest_port must be 0 to 65535"),
        ({"gw": "192.168.1.1", "ip": "192.168.1.50"}, ValueError, "settings holds gw: the fields checked are mac, "),
        ({"dest_port": "5000"}, TypeError, "dest_port must be an int"),
        ({"dest_port": True}, TypeError, "dest_port must be an int"),
        ({"ip": 3232235826}, TypeError, "ip must be an ipaddress.IPv4Address or dotted text"),
        ({"mac": [0, 0xE0, 0x4C, 0x55, 0x48, 0]}, TypeError, "mac must be bytes"),
        (["ip", "192.168.1.50"], TypeError, "settings must be ReaderSettings, NetworkSettings or a mapping"),
        ("ip=192.168.1.50", TypeError, "settings must be"),
    ],
)
def test_malformed_settings_are_refused(settings: Any, error: type, match: str) -> None:
    with pytest.raises(error, match=match):
        quennet.check_settings(settings)


CHANGE_CASES: Dict[str, Dict[str, Any]] = {case["name"]: case for case in TABLE["change_cases"]}


@pytest.mark.parametrize("name", list(CHANGE_CASES))
def test_change_case(name: str) -> None:
    case = CHANGE_CASES[name]
    reader = case.get("reader", TABLE["change_reader"])
    assert blocks_to_read(case["change"]) == case["reads"]
    assert [finding.id for finding in quennet.check_change(case["change"], reader)] == case["findings"]
