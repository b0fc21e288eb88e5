"""The numbers the package mirrors from quennet.h are the header's, all of them, and nothing
else in the package writes the parameter addresses as literals."""

from __future__ import annotations

import re
from pathlib import Path
from typing import Dict, Optional

import pytest

import quennet
from quennet import _header

SOURCE_TREE = Path(__file__).resolve().parents[2]
HEADER = SOURCE_TREE / "protocol" / "include" / "quennet" / "quennet.h"

_DEFINE = re.compile(r"^\s*#\s*define\s+QUENNET_(\w+)[ \t]+(.*?)\s*$")
# An integer, perhaps negative, perhaps in parentheses or behind a cast: 5, (-1), ((T)-1), 0x10u.
_NUMBER = re.compile(r"^[(\s]*(?:\(\s*\w+\s*\)\s*)?(-?\s*(?:0[xX][0-9a-fA-F]+|\d+))[uUlL]*[)\s]*$")


def number_of(line: str) -> Optional[tuple[str, int]]:
    """The name (without QUENNET_) and value of a ``#define`` of a number, else None."""
    define = _DEFINE.match(line)
    if define is None:
        return None
    value = re.sub(r"/\*.*?\*/|//.*$", "", define.group(2)).strip()
    number = _NUMBER.match(value)
    if number is None:
        return None
    return define.group(1), int(number.group(1).replace(" ", ""), 0)


def header_numbers(text: str) -> Dict[str, int]:
    found = (number_of(line) for line in text.splitlines())
    return dict(pair for pair in found if pair is not None)


@pytest.mark.parametrize(
    "line, expected",
    [
        ("#define QUENNET_PARAM_MAC 176", ("PARAM_MAC", 176)),
        ("#define QUENNET_ERR_CONNECT (-2)", ("ERR_CONNECT", -2)),
        ("#define QUENNET_INVALID_HANDLE ((QuennetHandle)-1)", ("INVALID_HANDLE", -1)),
        ("#  define QUENNET_WIDE 0x10u  /* a comment */", ("WIDE", 16)),
        ("#define QUENNET_OK 0 // success", ("OK", 0)),
        ("#define QUENNET_QUENNET_H", None),
        ("#  define QUENNET_API __declspec(dllexport)", None),
        ("#  define QUENNET_CALL __cdecl", None),
        ("#define QUENNET_SQUARE(x) ((x) * (x))", None),
        ("/** QUENNET_PARAM_MAC 176 in a comment */", None),
    ],
)
def test_the_header_reader_takes_the_forms_the_header_writes(line: str, expected: Optional[tuple[str, int]]) -> None:
    assert number_of(line) == expected


def test_the_package_mirrors_every_number_of_the_header() -> None:
    published = header_numbers(HEADER.read_text())
    mirrored = {name: value for name, value in vars(_header).items() if name.isupper()}
    # Lists what is missing on either side and every value that differs.
    assert mirrored == published


def test_the_parameter_addresses_are_written_once() -> None:
    addresses = {_header.PARAM_MAC, _header.PARAM_DESTINATION, _header.PARAM_SENSITIVITY}
    package = Path(quennet.__file__).parent
    literal = re.compile(r"\b(" + "|".join(str(address) for address in addresses) + r")\b")
    writers = [
        f"{source.name}:{number}: {line.strip()}"
        for source in sorted(package.glob("*.py"))
        if source.name != "_header.py"
        for number, line in enumerate(source.read_text().splitlines(), 1)
        if literal.search(line)
    ]
    assert writers == []
