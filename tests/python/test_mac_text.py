"""The MAC address text forms: the same as the command line's --mac takes."""

import pytest

import quennet

MAC = bytes.fromhex("00E04C554800")


@pytest.mark.parametrize("text", ["00E04C554800", "00e04c554800", "00:E0:4C:55:48:00", "00-e0-4c-55-48-00"])
def test_mac_forms_taken(text: str) -> None:
    assert quennet.mac_from_text(text) == MAC


@pytest.mark.parametrize(
    "text",
    [
        "00E04C55480",  # 11 digits
        "00E04C5548000",  # 13
        "00:E0-4C:55:48:00",  # mixed separators
        "00:E0:4C:55:4800:",  # a separator in the wrong place
        "0:E0:4C:55:48:000",
        "00 E0 4C 55 48 00",  # blanks are not a MAC separator
        "00:E0:4C:55:48:0G",
        "",
    ],
)
def test_mac_forms_refused(text: str) -> None:
    with pytest.raises(ValueError, match="12 hexadecimal digits"):
        quennet.mac_from_text(text)
