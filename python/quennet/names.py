"""Reader names as the command line writes them: ``tcp:IP[:PORT]`` and ``serial:PORT[@BAUD]``.

:func:`parse_name` turns a name into the link to open and refuses, with ``ValueError``, what
could not be opened as written: a host name (names are never resolved), a port or a speed out
of range, a serial name without a port.
"""

from __future__ import annotations

import dataclasses

from ._library import INT_MAX
from .values import is_ipv4_text, parse_number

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

    @property
    def text(self) -> str:
        """The name with the port or speed written out even when it was left to its default:
        ``tcp:IP:PORT`` or ``serial:PORT@BAUD``."""
        return f"tcp:{self.where}:{self.number}" if self.kind == "tcp" else f"serial:{self.where}@{self.number}"

    def tried(self, address: int) -> str:
        """The link and address as an error message names them: :attr:`text`, then the address
        when it is not 255 (any reader)."""
        return self.text if address == ANY_ADDRESS else f"{self.text} address {address}"


_FORMS = "(use tcp:IP[:PORT] or serial:PORT[@BAUD])"


def parse_name(name: str) -> Target:
    """Split a reader name: ``tcp:IP[:PORT]`` (port :data:`DEFAULT_TCP_PORT` when left out) or
    ``serial:PORT[@BAUD]`` (:data:`DEFAULT_BAUD` when left out; the last ``@`` starts the speed).
    The port and the speed are numbers as the command line reads them (decimal, or ``0x``
    hexadecimal); the IPv4 text is dotted decimal without leading zeros.

    Raises ``ValueError`` for a name that is not one of these, with the command line's message,
    ``TypeError`` for anything but text."""
    if not isinstance(name, str):
        raise TypeError(f"a reader name must be a str, not {type(name).__name__}")
    kind, colon, rest = name.partition(":")
    if not colon:
        raise _refuse(name, f"no reader kind {_FORMS}")
    if kind == "tcp":
        ip, has_port, port_text = rest.partition(":")
        if not is_ipv4_text(ip):
            raise _refuse(name, f'"{ip}" is not an IPv4 address (four numbers 0..255; names are not resolved)')
        port = _number_in(name, port_text, 0xFFFF, "TCP port") if has_port else DEFAULT_TCP_PORT
        return Target("tcp", ip, port)
    if kind == "serial":
        port_name, has_baud, baud_text = rest.rpartition("@") if "@" in rest else (rest, "", "")
        if not port_name:
            raise _refuse(name, "no serial port (COMn or a device path)")
        if "\0" in port_name:
            raise _refuse(name, "the serial port name holds a NUL character")
        baud = _number_in(name, baud_text, INT_MAX, "baud rate") if has_baud else DEFAULT_BAUD
        return Target("serial", port_name, baud)
    raise _refuse(name, f'unknown reader kind "{kind}" {_FORMS}')


def _refuse(name: str, why: str) -> ValueError:
    return ValueError(f'reader "{name}": {why}')


def _number_in(name: str, text: str, high: int, what: str) -> int:
    """A number from 1 to *high* within the name, refused with the whole name in the message."""
    try:
        return parse_number(text, 1, high, what)
    except ValueError as error:
        raise _refuse(name, str(error)) from None
