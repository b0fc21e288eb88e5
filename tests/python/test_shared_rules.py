"""The rules the package shares with the command line, against the tables in tests/data that
the command line's tests run too: the inventory grammar, reader names, MAC text and the record
of a write that stopped part way, each case with its result or its exact message."""

from __future__ import annotations

import json
from pathlib import Path
from typing import Any, Dict, List

import pytest

import quennet
from quennet.inventory import SETTINGS_COLUMNS, InventoryError, parse_inventory, settings_for_reader
from quennet.names import parse_name
from quennet.reader import _partial_of, _WriteUnit
from quennet.values import parse_mac

DATA = Path(__file__).resolve().parents[2] / "tests" / "data"


def cases(file: str) -> List[Dict[str, Any]]:
    table: Dict[str, Any] = json.loads((DATA / file).read_text(encoding="utf-8"))
    return list(table["cases"])


@pytest.mark.parametrize("case", cases("inventory_cases.json"), ids=lambda case: str(case["name"]))
def test_inventory_grammar(case: Dict[str, Any]) -> None:
    default_addr = case.get("default_addr", quennet.DEFAULT_ADDRESS)
    if "error" in case:
        with pytest.raises(InventoryError) as refusal:
            parse_inventory(case["text"], default_addr)
        assert str(refusal.value) == case["error"]
        return
    readers = [
        dict(name=entry.name, link=entry.link.text, addr=entry.addr, settings=entry.settings, line=entry.line)
        for entry in parse_inventory(case["text"], default_addr)
    ]
    assert readers == case["readers"]


def settings_of(cells: Dict[str, str]) -> Dict[str, Any]:
    """Settings from the table: by inventory column heading, as text, read as the inventory does."""
    readers = {heading: (key, read) for heading, key, read in SETTINGS_COLUMNS}
    return {readers[heading][0]: readers[heading][1](text, heading) for heading, text in cells.items()}


@pytest.mark.parametrize("case", cases("setting_precedence.json"), ids=lambda case: str(case["name"]))
def test_setting_precedence(case: Dict[str, Any]) -> None:
    assert settings_for_reader(settings_of(case["cells"]), settings_of(case["given"])) == case["result"]


def test_an_inventory_keeps_the_reader_cell_as_written() -> None:
    (entry,) = parse_inventory('"Dock 1, north", tcp:192.0.2.10:0x0FA1 ,7\r\n')
    assert (entry.name, entry.reader, entry.link.number) == ("Dock 1, north", "tcp:192.0.2.10:0x0FA1", 4001)


@pytest.mark.parametrize("case", cases("reader_names.json"), ids=lambda case: repr(case["text"]))
def test_reader_names(case: Dict[str, Any]) -> None:
    if "error" in case:
        with pytest.raises(ValueError) as refusal:
            parse_name(case["text"])
        assert str(refusal.value) == case["error"]
    else:
        assert parse_name(case["text"]).text == case["link"]


@pytest.mark.parametrize("case", cases("mac_text.json"), ids=lambda case: repr(case["text"]))
def test_mac_text(case: Dict[str, Any]) -> None:
    if "error" in case:
        with pytest.raises(ValueError) as refusal:
            parse_mac(case["text"], "mac")
        assert str(refusal.value) == case["error"]
        with pytest.raises(ValueError) as refusal:
            quennet.mac_from_text(case["text"])
        assert str(refusal.value) == case["error"]
    else:
        assert parse_mac(case["text"], "mac").hex().upper() == case["mac"]
        assert quennet.mac_from_text(case["text"]) == bytes.fromhex(case["mac"])


def units_of(case: Dict[str, Any]) -> List[_WriteUnit]:
    """The units of a case, each as far as the write got when it stopped."""
    units = [_WriteUnit(unit["name"], bytes.fromhex(unit["bytes"]), lambda at: None, unit["bytewise"])
             for unit in case["units"]]
    stopped = case["stopped"]
    stop = len(units) if stopped is None else stopped["unit"]
    for at, unit in enumerate(units[: stop + 1]):
        if at < stop:
            unit.done = True
            unit.confirmed = len(unit.data) if unit.bytewise else 0
        else:
            unit.stopped = True
            unit.confirmed = stopped["confirmed"]
    return units


@pytest.mark.parametrize("case", cases("partial_writes.json"), ids=lambda case: str(case["name"]))
def test_partial_write_record(case: Dict[str, Any]) -> None:
    partial = _partial_of(units_of(case))
    record = case["record"]
    assert (list(partial.written), list(partial.unconfirmed), list(partial.not_sent)) == (
        record["written"], record["unconfirmed"], record["not_sent"])
    assert list(partial.reader_holds.items()) == list(record["reader_holds"].items())
    assert str(partial) == case["text"] + "; write the same values again to finish"
