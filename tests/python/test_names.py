"""Reader names split into the link to open; the names refused are in test_errors."""

from __future__ import annotations

import pytest

from quennet.names import DEFAULT_BAUD, DEFAULT_TCP_PORT, Target, parse_name


@pytest.mark.parametrize(
    "name, target",
    [
        ("tcp:127.0.0.1", Target("tcp", "127.0.0.1", DEFAULT_TCP_PORT)),
        ("tcp:127.0.0.1:4001", Target("tcp", "127.0.0.1", 4001)),
        ("tcp:127.0.0.1:65535", Target("tcp", "127.0.0.1", 65535)),
        ("serial:COM3", Target("serial", "COM3", DEFAULT_BAUD)),
        ("serial:/dev/ttyUSB0@9600", Target("serial", "/dev/ttyUSB0", 9600)),
        # The last @ starts the speed: a port name may hold one.
        ("serial:/dev/serial/by-id/a@b@57600", Target("serial", "/dev/serial/by-id/a@b", 57600)),
    ],
)
def test_names_give_their_link(name: str, target: Target) -> None:
    assert parse_name(name) == target


def test_a_name_must_be_text() -> None:
    with pytest.raises(TypeError, match="must be a str"):
        parse_name(b"tcp:127.0.0.1")  # type: ignore[arg-type]
