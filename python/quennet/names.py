"""Reader names as the command line writes them: ``tcp:IP[:PORT]`` and ``serial:PORT[@BAUD]``.

:func:`parse_name` turns a name into the link to open and refuses, with ``ValueError``, what
could not be opened as written: a host name (names are never resolved), a port or a speed out
of range, a serial name without a port.
"""

from __future__ import annotations

import dataclasses
from ipaddress import AddressValueError, IPv4Address
from typing import Optional

from ._library import INT_MAX

__all__ = ["DEFAULT_BAUD", "DEFAULT_TCP_PORT", "Target", "parse_name"]

DEFAULT_TCP_PORT = 100
DEFAULT_BAUD = 115200
# The reader address every reader answers to.
ANY_ADDRESS = 255


@dataclasses.dataclass(frozen=True)
class Target:
    """The link a reader name asks for.

    Attributes:
        kind: ``"tcp"`` or ``"serial"``.
        where: the dotted IPv4 text, or the serial port's name.
        number: the TCP port, or the serial line's speed in baud.
    """

    kind: str
    where: str
    number: int

    def tried(self, address: int) -> str:
        """The link and address as an error message names them: the port or speed written out
        even when the name left it to its default, the address when it is not 255 (any
        reader)."""
        text = f"tcp:{self.where}:{self.number}" if self.kind == "tcp" else f"serial:{self.where}@{self.number}"
        return text if address == ANY_ADDRESS else f"{text} address {address}"


def parse_name(name: str) -> Target:
    """Split a reader name: ``tcp:IP[:PORT]`` (port :data:`DEFAULT_TCP_PORT` when left out) or
    ``serial:PORT[@BAUD]`` (:data:`DEFAULT_BAUD` when left out; the last ``@`` starts the speed).

    Raises ``ValueError`` for a name that is not one of these, ``TypeError`` for anything but
    text."""
    if not isinstance(name, str):
        raise TypeError(f"a reader name must be a str, not {type(name).__name__}")
    kind, colon, rest = name.partition(":")
    if kind == "tcp" and colon:
        ip, has_port, port_text = rest.partition(":")
        try:
            IPv4Address(ip)
        except AddressValueError:
            raise ValueError(f"{name!r}: {ip!r} is not an IPv4 address (names are not resolved)") from None
        port = _number(name, "port", port_text if has_port else None, DEFAULT_TCP_PORT, 0xFFFF)
        return Target("tcp", ip, port)
    if kind == "serial" and colon:
        port_name, has_baud, baud_text = rest.rpartition("@") if "@" in rest else (rest, "", "")
        if not port_name or "\0" in port_name:
            raise ValueError(f"{name!r}: no serial port named")
        baud = _number(name, "baud rate", baud_text if has_baud else None, DEFAULT_BAUD, INT_MAX)
        return Target("serial", port_name, baud)
    raise ValueError(f"{name!r} is not a reader name: use tcp:IP[:PORT] or serial:PORT[@BAUD]")


def _number(name: str, what: str, text: Optional[str], default: int, high: int) -> int:
    """The decimal *text* from 1 to *high*, or *default* when the name leaves it out."""
    if text is None:
        return default
    if not (text.isascii() and text.isdigit()) or not 1 <= int(text) <= high:
        raise ValueError(f"{name!r}: the {what} must be a number from 1 to {high}, not {text!r}")
    return int(text)
