"""The values a reader hands back and takes: frozen dataclasses that check their own fields.

A value that cannot travel to the reader unchanged (a byte above 255, a port above 65535, a MAC
of the wrong length) is refused here with ``ValueError``, and a value of the wrong type (text for
a number, a list for bytes) with ``TypeError``, so a bad value never reaches a frame.
The library passes these bytes through without interpreting them; only the field tool's settings
(MAC, addresses, destination port) have a meaning here, and their text forms are the tool's.
"""

from __future__ import annotations

import dataclasses
from ipaddress import IPv4Address
from typing import Tuple

from ._header import PARAM_MAC_SIZE, TAG_RECORD_SIZE

__all__ = [
    "Antenna",
    "FrequencyPoints",
    "NetworkSettings",
    "ReaderSettings",
    "ReaderTime",
    "TagReadResult",
    "TagRecord",
    "Version",
    "is_ipv4_text",
    "mac_from_text",
    "mac_to_text",
    "parse_ipv4",
    "parse_mac",
    "parse_number",
]

# The record sizes the header publishes, under the names this module has always given them.
MAC_SIZE = PARAM_MAC_SIZE
RESULT_HEAD_SIZE = 5
RF_POWER_SIZE = 4


def check_byte(name: str, value: int) -> None:
    """Refuse *value* unless it is an int from 0 to 255."""
    check_range(name, value, 0, 0xFF)


def check_range(name: str, value: int, low: int, high: int) -> None:
    """Refuse *value* unless it is an int (not a bool) from *low* to *high*."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name} must be {low} to {high}, not {value}")


def check_bytes(name: str, value: bytes, low: int, high: int) -> None:
    """Refuse *value* unless it is bytes-like with *low* to *high* bytes."""
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"{name} must be bytes, not {type(value).__name__}")
    size = len(bytes(value))
    if not low <= size <= high:
        wanted = f"{low}" if low == high else f"{low} to {high}"
        raise ValueError(f"{name} must be {wanted} bytes, not {size}")


def _check_address(name: str, value: IPv4Address) -> None:
    if not isinstance(value, IPv4Address):
        raise TypeError(f"{name} must be an ipaddress.IPv4Address, not {type(value).__name__}")


def _address_from_text(name: str, text: str) -> IPv4Address:
    if not isinstance(text, str):
        raise TypeError(f"{name} must be text, not {type(text).__name__}")
    return IPv4Address(text)


def mac_to_text(mac: bytes) -> str:
    """The field tool's text of a MAC address: 12 upper-case hexadecimal digits, no separators."""
    check_bytes("mac", mac, MAC_SIZE, MAC_SIZE)
    return bytes(mac).hex().upper()


def mac_from_text(text: str) -> bytes:
    """The 6 bytes of a MAC address written as 12 hexadecimal digits (either case), first pair
    first, bare or with the same ``:`` or ``-`` between every two bytes (``"00E04C554800"``,
    ``"00:e0:4c:55:48:00"``), as the command line's ``--mac`` takes it (:func:`parse_mac`).
    Other text is refused with ``ValueError``, anything but text with ``TypeError``."""
    if not isinstance(text, str):
        raise TypeError(f"a MAC address must be text, not {type(text).__name__}")
    return parse_mac(text, "mac")


# -- Text as the command line reads it ----------------------------------------------------
#
# The readings below are the command line's, message for message: an inventory cell, an option
# or an Ansible variable is taken or refused the same way wherever it is read. *what* names the
# value in the message ("dest-port", "reader address").

_DECIMAL_DIGITS = frozenset("0123456789")
_HEX_DIGITS = frozenset("0123456789abcdefABCDEF")


def _refuse(what: str, text: str, why: str) -> ValueError:
    return ValueError(f'{what}: "{text}" {why}')


def parse_number(text: str, low: int, high: int, what: str) -> int:
    """A whole number in decimal, or in hexadecimal after ``0x``, from *low* to *high*; no sign,
    no blanks. Raises ``ValueError`` naming *what*."""
    span = f"({low}..{high})"
    digits, allowed, base = text, _DECIMAL_DIGITS, 10
    if len(text) > 2 and text[0] == "0" and text[1] in "xX":
        digits, allowed, base = text[2:], _HEX_DIGITS, 16
    if not digits or not all(c in allowed for c in digits):
        raise _refuse(what, text, f"is not a number {span}")
    value = int(digits, base)
    if not low <= value <= high:
        raise _refuse(what, text, f"is out of range {span}")
    return value


def is_ipv4_text(text: str) -> bool:
    """Dotted decimal IPv4 text as the library takes it: four numbers 0..255 of one to three
    digits, no leading zeros, nothing else (no names: none is ever resolved)."""
    parts = text.split(".")
    return len(parts) == 4 and all(
        0 < len(part) <= 3 and all(c in _DECIMAL_DIGITS for c in part) and int(part) <= 255
        and not (len(part) > 1 and part[0] == "0")
        for part in parts
    )


def parse_ipv4(text: str, what: str) -> IPv4Address:
    """Dotted decimal IPv4 text (:func:`is_ipv4_text`); raises ``ValueError`` naming *what*."""
    if not is_ipv4_text(text):
        raise _refuse(what, text, "is not an IPv4 address (four numbers 0..255, like 192.0.2.10)")
    return IPv4Address(text)


def parse_mac(text: str, what: str) -> bytes:
    """A MAC address: 12 hexadecimal digits, either case, bare or with the same ``:`` or ``-``
    between every two bytes; raises ``ValueError`` naming *what*."""
    digits = text
    # 17 characters: one separator between every two bytes and nowhere else.
    if len(text) == 3 * MAC_SIZE - 1 and text[2] in ":-":
        if any(text[at] != text[2] for at in range(2, len(text), 3)):
            raise _refuse(what, text, "mixes separators or puts one inside a byte")
        digits = "".join(text[at:at + 2] for at in range(0, len(text), 3))
    if len(digits) != 2 * MAC_SIZE or not all(c in _HEX_DIGITS for c in digits):
        raise _refuse(
            what, text,
            "is not a MAC address (12 hexadecimal digits, with or without ':' or '-' between bytes: "
            "00E04C554800, 00:E0:4C:55:48:00)",
        )
    return bytes.fromhex(digits)


@dataclasses.dataclass(frozen=True)
class Version:
    """The reader's firmware version; ``str()`` gives ``"MAJOR.MINOR"``.

    Attributes:
        major: the major version (0 to 255).
        minor: the minor version (0 to 255).
    """

    major: int
    minor: int

    def __post_init__(self) -> None:
        check_byte("major", self.major)
        check_byte("minor", self.minor)

    def __str__(self) -> str:
        return f"{self.major}.{self.minor}"


@dataclasses.dataclass(frozen=True)
class NetworkSettings:
    """The reader's network settings block: its own address, mask and gateway, and *value16*.

    *value16* is the 16-bit number (0 to 65535) that closes the block, sent most significant
    byte first. What it means is the reader's own: the library and the field tool carry it
    unchanged (the tool keeps it, unshown, between Read and Set). It has no default, so that
    nothing writes a number the caller did not choose: take it from :meth:`Reader.network`, or
    let :meth:`Reader.update_network` keep the reader's own.

    Attributes:
        ip: the reader's own IPv4 address.
        mask: its subnet mask.
        gateway: its gateway.
        value16: the 16-bit value (0 to 65535).
    """

    ip: IPv4Address
    mask: IPv4Address
    gateway: IPv4Address
    value16: int

    def __post_init__(self) -> None:
        _check_address("ip", self.ip)
        _check_address("mask", self.mask)
        _check_address("gateway", self.gateway)
        check_range("value16", self.value16, 0, 0xFFFF)

    @classmethod
    def from_text(cls, ip: str, mask: str, gateway: str, value16: int) -> NetworkSettings:
        """Settings from dotted IPv4 texts (``"192.168.1.100"``) and *value16*.

        Raises ``ValueError`` for text that is not a dotted IPv4 address, ``TypeError`` for
        anything but text."""
        return cls(_address_from_text("ip", ip), _address_from_text("mask", mask),
                   _address_from_text("gateway", gateway), value16)


@dataclasses.dataclass(frozen=True)
class ReaderSettings:
    """Everything the field tool's Read and Set move: the MAC address, the network settings
    block, and the destination address and port the reader sends to.

    Attributes:
        mac: the MAC address, 6 bytes (:attr:`mac_text` shows it as the field tool does).
        network: the network settings block (:class:`NetworkSettings`).
        destination_ip: the IPv4 address the reader sends its data to.
        destination_port: the port it sends to (0 to 65535).
    """

    mac: bytes
    network: NetworkSettings
    destination_ip: IPv4Address
    destination_port: int

    def __post_init__(self) -> None:
        check_bytes("mac", self.mac, MAC_SIZE, MAC_SIZE)
        object.__setattr__(self, "mac", bytes(self.mac))
        if not isinstance(self.network, NetworkSettings):
            raise TypeError(f"network must be NetworkSettings, not {type(self.network).__name__}")
        _check_address("destination_ip", self.destination_ip)
        check_range("destination_port", self.destination_port, 0, 0xFFFF)

    @property
    def mac_text(self) -> str:
        """The MAC address as the field tool shows it (``"00E04C554800"``)."""
        return mac_to_text(self.mac)


@dataclasses.dataclass(frozen=True)
class ReaderTime:
    """The reader's clock: seven bytes (0 to 255 each), first to seventh, in the order the
    reader sends and takes them.

    Which date or time field each byte holds, and how it is encoded, is the reader's own: the
    library carries the seven bytes unchanged, so a value read with :meth:`Reader.clock` and
    written back with :meth:`Reader.set_clock` comes back as it was. Check your reader's
    documentation before writing a clock you made yourself.

    Attributes:
        first, second, third, fourth, fifth, sixth, seventh: the seven bytes (0 to 255 each);
            ``bytes()`` gives them in this order, :meth:`from_bytes` takes them so.
    """

    first: int
    second: int
    third: int
    fourth: int
    fifth: int
    sixth: int
    seventh: int

    def __post_init__(self) -> None:
        for field in dataclasses.fields(self):
            check_byte(field.name, getattr(self, field.name))

    def __bytes__(self) -> bytes:
        return bytes(getattr(self, field.name) for field in dataclasses.fields(self))

    @classmethod
    def from_bytes(cls, data: bytes) -> ReaderTime:
        """The clock value of seven bytes, first field first."""
        check_bytes("data", data, 7, 7)
        return cls(*bytes(data))


def _points_tuple(points: object) -> Tuple[int, ...]:
    """*points* as a tuple, refusing what is not a sequence of them (text, a single number)."""
    if isinstance(points, str) or not hasattr(points, "__iter__"):
        raise TypeError(f"frequency points must be a sequence of ints, not {type(points).__name__}")
    return tuple(points)


@dataclasses.dataclass(frozen=True)
class FrequencyPoints:
    """The reader's list of frequency points, one byte each.

    The reader tells a one-point list in two ways: with the count 1, or in its own one-point
    form (count 0 and one point), and *one_point_form* keeps which. A list read from a reader
    has 1 to 255 points; :meth:`Reader.set_frequency_points` writes 1 to 144.

    Attributes:
        points: the points (0 to 255 each), in the reader's order.
        one_point_form: True when the reader sent (or is to be sent) the one-point form.
    """

    points: Tuple[int, ...]
    one_point_form: bool = False

    def __post_init__(self) -> None:
        object.__setattr__(self, "points", _points_tuple(self.points))
        if not 1 <= len(self.points) <= 0xFF:
            raise ValueError(f"a frequency list has 1 to 255 points, not {len(self.points)}")
        if self.one_point_form and len(self.points) != 1:
            raise ValueError(f"the one-point form carries exactly one point, not {len(self.points)}")
        for index, point in enumerate(self.points):
            check_byte(f"points[{index}]", point)


@dataclasses.dataclass(frozen=True)
class Antenna:
    """The antenna byte and the second data byte the reader answers beside it.

    Attributes:
        antenna: the antenna byte (0 to 255).
        extra: the reply's second data byte (0 to 255).
    """

    antenna: int
    extra: int

    def __post_init__(self) -> None:
        check_byte("antenna", self.antenna)
        check_byte("extra", self.extra)


@dataclasses.dataclass(frozen=True)
class TagRecord:
    """One tag record of 11 bytes, as the reader sends it (its layout is the reader's).

    Attributes:
        data: the record's 11 bytes.
    """

    data: bytes

    def __post_init__(self) -> None:
        check_bytes("data", self.data, TAG_RECORD_SIZE, TAG_RECORD_SIZE)
        object.__setattr__(self, "data", bytes(self.data))


@dataclasses.dataclass(frozen=True)
class TagReadResult:
    """What a tag read brings back: the reply's five result bytes, then the data read.

    Attributes:
        head: the reply's five result bytes.
        data: the bytes read from the tag.
    """

    head: bytes
    data: bytes
