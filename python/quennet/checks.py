"""The settings check: what in a reader's network settings cannot work, before it is written.

The same findings, in the same order and with the same sentences, come from the command line's
``doctor`` and ``settings set``; :data:`FINDINGS` is the catalogue they share. Only the fields
given are checked: a check of the mask alone says nothing about the gateway.

A change is checked as the settings will stand (:func:`check_change`): the fields it gives
over the reader's current values of the blocks they are checked with (:func:`blocks_checked`).
:meth:`Reader.update_network <quennet.Reader.update_network>` warns of its findings with
:class:`SettingsWarning`, or with ``strict=True`` raises :class:`SettingsRefused` and writes
nothing.
"""

from __future__ import annotations

import dataclasses
from ipaddress import IPv4Address
from typing import Any, Dict, Iterable, List, Mapping, NamedTuple, Optional, Sequence, Set, Tuple, Union

from ._header import PARAM_MAC_SIZE
from .values import NetworkSettings, ReaderSettings, check_bytes, check_range, mac_from_text

__all__ = [
    "BLOCKS",
    "FINDINGS",
    "SettingsFinding",
    "SettingsRefused",
    "SettingsWarning",
    "blocks_checked",
    "blocks_to_read",
    "check_change",
    "check_settings",
]


class FindingKind(NamedTuple):
    """One finding the check can report: its id, its severity and its sentence, where
    ``{name}`` stands for the text form of the settings field *name*."""

    id: str
    severity: str
    template: str


#: Every finding, in the order :func:`check_settings` reports them.
FINDINGS: Tuple[FindingKind, ...] = (
    FindingKind("mask_not_contiguous", "error",
                "The subnet mask {mask} is not contiguous: its 1 bits must all come before its 0 bits."),
    FindingKind("ip_is_network_address", "error",
                "The IP address {ip} is the network address of its subnet {mask}: no host can use it."),
    FindingKind("ip_is_broadcast_address", "error",
                "The IP address {ip} is the broadcast address of its subnet {mask}: no host can use it."),
    FindingKind("gateway_outside_subnet", "error",
                "The gateway {gateway} is outside the subnet of {ip} with mask {mask}: the reader cannot reach it."),
    FindingKind("gateway_is_ip", "error", "The gateway {gateway} is the reader's own IP address."),
    FindingKind("mac_all_zero", "error", "The MAC address {mac} is all zero."),
    FindingKind("mac_broadcast", "error", "The MAC address {mac} is the broadcast address."),
    FindingKind("mac_multicast", "error",
                "The MAC address {mac} is a multicast address: the low bit of its first byte is set."),
    FindingKind("destination_port_zero", "warning", "The destination port is 0: no program can listen on it."),
    FindingKind("destination_is_network_address", "warning",
                "The destination {dest_ip} is the network address of the reader's subnet."),
    FindingKind("destination_is_broadcast_address", "warning", "The destination {dest_ip} is a broadcast address."),
)

_ADDRESS_FIELDS = ("ip", "mask", "gateway", "dest_ip")
_FIELDS = ("mac", *_ADDRESS_FIELDS, "dest_port")
_ALL_ONES = 0xFFFFFFFF
# A /31 or /32 has no network or broadcast address: every address in it is a host's.
_LONGEST_PREFIX_WITH_BROADCAST = 30


@dataclasses.dataclass(frozen=True)
class SettingsFinding:
    """One thing :func:`check_settings` found wrong.

    Attributes:
        id: the finding's stable id (``"gateway_outside_subnet"``), the same on the command line.
        severity: ``"error"`` (the reader cannot work so) or ``"warning"`` (it may, but likely
            not as meant).
        text: one sentence saying what is wrong, with the values in their text forms.
    """

    id: str
    severity: str
    text: str


@dataclasses.dataclass(frozen=True)
class _Given:
    """The settings to check, each field None when not given."""

    mac: Optional[bytes] = None
    ip: Optional[IPv4Address] = None
    mask: Optional[IPv4Address] = None
    gateway: Optional[IPv4Address] = None
    dest_ip: Optional[IPv4Address] = None
    dest_port: Optional[int] = None

    def texts(self) -> Dict[str, str]:
        """The given fields in their text forms: dotted IPv4, MAC as ``00:E0:4C:55:48:00``."""
        texts = {name: str(value) for name, value in vars(self).items() if value is not None}
        if self.mac is not None:
            texts["mac"] = ":".join(f"{byte:02X}" for byte in self.mac)
        return texts


class SettingsWarning(UserWarning):
    """A finding of the check on settings about to be written, issued with ``warnings.warn``.

    Attributes:
        finding: the :class:`SettingsFinding`; the warning's text is its sentence and id.
    """

    def __init__(self, finding: SettingsFinding) -> None:
        self.finding = finding
        super().__init__(f"{finding.text} ({finding.id})")


class SettingsRefused(ValueError):
    """``strict=True`` refused a write: the settings as they would stand cannot work. Nothing
    was written.

    Attributes:
        findings: the :class:`SettingsFinding` list that refused it.
    """

    def __init__(self, findings: Sequence[SettingsFinding]) -> None:
        self.findings = tuple(findings)
        texts = "; ".join(f"{finding.text} ({finding.id})" for finding in self.findings)
        super().__init__(f"the settings as they would stand cannot work on the reader's network: {texts}")


#: The blocks of a reader's settings and the fields each holds, in the order they are read.
BLOCKS: Dict[str, Tuple[str, ...]] = {
    "mac": ("mac",),
    "network block": ("ip", "mask", "gateway", "value16"),
    "destination": ("dest_ip", "dest_port"),
}


def blocks_checked(change: Iterable[str]) -> List[str]:
    """The blocks (keys of :data:`BLOCKS`) the check of a change giving the fields *change*
    looks at: a block the change gives a field of, and a block a rule relates to one (the
    destination is placed in the subnet of ip and mask). The MAC address is checked alone;
    value16 is never checked."""
    given = set(change)
    checked = []
    if "mac" in given:
        checked.append("mac")
    if given & {"ip", "mask", "gateway", "value16", "dest_ip"}:
        checked.append("network block")
    if given & {"dest_ip", "dest_port", "ip", "mask"}:
        checked.append("destination")
    return checked


def blocks_to_read(change: Iterable[str]) -> List[str]:
    """The blocks :func:`blocks_checked` names that the change does not give whole: what must be
    read from the reader before the check (never the MAC address)."""
    given = set(change)
    return [block for block in blocks_checked(given) if block != "mac" and not set(BLOCKS[block]) <= given]


def check_change(change: Mapping[str, Any], current: Mapping[str, Any]) -> List[SettingsFinding]:
    """The check on the settings as they will stand once *change* is written over *current*.

    Both are mappings of the fields :func:`check_settings` takes (``value16`` may be there too,
    and is not checked); a field of *change* given as None is not given. *current* needs the
    reader's values of :func:`blocks_to_read` only. Returns :func:`check_settings`'s findings
    for the fields of the blocks :func:`blocks_checked` names.
    """
    given = {name: value for name, value in change.items() if value is not None}
    stands: Dict[str, Any] = {}
    for block in blocks_checked(given):
        for name in BLOCKS[block]:
            if name != "value16":
                stands[name] = given[name] if name in given else current[name]
    return check_settings(stands)


SettingsInput = Union[ReaderSettings, NetworkSettings, Mapping[str, Any]]


def check_settings(settings: SettingsInput) -> List[SettingsFinding]:
    """What in *settings* cannot work, or likely not as meant; an empty list when nothing.

    *settings* is a :class:`ReaderSettings` (all six fields checked), a :class:`NetworkSettings`
    (its ip, mask and gateway) or a mapping holding any of ``mac`` (6 bytes, or text as
    :func:`mac_from_text` takes it), ``ip``, ``mask``, ``gateway``, ``dest_ip``
    (``ipaddress.IPv4Address`` or dotted text) and ``dest_port`` (an int, 0 to 65535). A field
    left out, or given as None, is not checked.

    The checks: the mask's 1 bits are one run from the top; with an ip and such a mask, the ip
    is neither the subnet's network nor its broadcast address (a /31 or /32 has neither), the
    gateway (0.0.0.0 meaning none) is inside the subnet and is not the ip itself, and the
    destination is neither the subnet's network nor its broadcast address; the MAC is not all
    zero, not the broadcast address and not a multicast one (the low bit of its first byte);
    the destination port is not 0 and the destination not 255.255.255.255.

    Returns:
        a :class:`SettingsFinding` per problem, in the order of :data:`FINDINGS`.

    Raises:
        ValueError: a field's value is malformed (an address that is not dotted IPv4, a MAC
            that is not 12 hexadecimal digits, a port above 65535), or the mapping holds a key
            that is not one of the six.
        TypeError: *settings* or a field is of the wrong type.
    """
    given = _given(settings)
    found = _find(given)
    texts = given.texts()
    return [
        SettingsFinding(kind.id, kind.severity, kind.template.format(**texts))
        for kind in FINDINGS
        if kind.id in found
    ]


def _find(given: _Given) -> Set[str]:
    """The ids of the findings *given* calls for, in no order."""
    found: Set[str] = set()
    prefix = None
    if given.mask is not None:
        prefix = _prefix_length(int(given.mask))
        if prefix is None:
            found.add("mask_not_contiguous")
    if given.ip is not None and prefix is not None:
        found |= _subnet_findings(given, int(given.ip), prefix)
    if given.dest_ip is not None and int(given.dest_ip) == _ALL_ONES:
        found.add("destination_is_broadcast_address")
    if given.mac is not None:
        if given.mac == bytes(PARAM_MAC_SIZE):
            found.add("mac_all_zero")
        elif given.mac == b"\xff" * PARAM_MAC_SIZE:
            found.add("mac_broadcast")
        elif given.mac[0] & 1:
            found.add("mac_multicast")
    if given.dest_port == 0:
        found.add("destination_port_zero")
    return found


def _subnet_findings(given: _Given, ip: int, prefix: int) -> Set[str]:
    """The findings that place the ip, the gateway and the destination in the ip's subnet."""
    found: Set[str] = set()
    host_bits = _ALL_ONES >> prefix
    network_bits = _ALL_ONES ^ host_bits
    has_broadcast = prefix <= _LONGEST_PREFIX_WITH_BROADCAST

    def host_part(address: int) -> Optional[str]:
        """What *address* is to the subnet when its host part is all 0 or all 1, else None."""
        if not has_broadcast:
            return None
        return {0: "network", host_bits: "broadcast"}.get(address & host_bits)

    role = host_part(ip)
    if role is not None:
        found.add(f"ip_is_{role}_address")
    if given.gateway is not None and int(given.gateway) != 0:
        gateway = int(given.gateway)
        if gateway == ip:
            found.add("gateway_is_ip")
        elif gateway & network_bits != ip & network_bits:
            found.add("gateway_outside_subnet")
    if given.dest_ip is not None and int(given.dest_ip) & network_bits == ip & network_bits:
        role = host_part(int(given.dest_ip))
        if role is not None:
            found.add(f"destination_is_{role}_address")
    return found


def _prefix_length(mask: int) -> Optional[int]:
    """The number of leading 1 bits of *mask*, or None when its 1 bits are not one run from the
    top (0.0.0.0 and 255.255.255.255 are contiguous)."""
    host_bits = _ALL_ONES ^ mask
    if host_bits & (host_bits + 1):
        return None
    return 32 - host_bits.bit_length()


def _given(settings: SettingsInput) -> _Given:
    """*settings* in one shape, every given field checked and converted."""
    if isinstance(settings, ReaderSettings):
        network = settings.network
        return _Given(settings.mac, network.ip, network.mask, network.gateway,
                      settings.destination_ip, settings.destination_port)
    if isinstance(settings, NetworkSettings):
        return _Given(ip=settings.ip, mask=settings.mask, gateway=settings.gateway)
    if not isinstance(settings, Mapping):
        raise TypeError(
            f"settings must be ReaderSettings, NetworkSettings or a mapping, not {type(settings).__name__}"
        )
    unknown = sorted(str(key) for key in settings if key not in _FIELDS)
    if unknown:
        raise ValueError(f"settings holds {', '.join(unknown)}: the fields checked are {', '.join(_FIELDS)}")
    fields: Dict[str, Any] = {}
    for name, value in settings.items():
        if value is not None:
            fields[name] = _field(name, value)
    return _Given(**fields)


def _field(name: str, value: Any) -> Any:
    """One field of a mapping, checked and converted to its value in :class:`_Given`."""
    if name == "mac":
        if isinstance(value, str):
            return mac_from_text(value)
        check_bytes(name, value, PARAM_MAC_SIZE, PARAM_MAC_SIZE)
        return bytes(value)
    if name == "dest_port":
        check_range(name, value, 0, 0xFFFF)
        return value
    if isinstance(value, IPv4Address):
        return value
    if not isinstance(value, str):
        raise TypeError(f"{name} must be an ipaddress.IPv4Address or dotted text, not {type(value).__name__}")
    try:
        return IPv4Address(value)
    except ValueError as error:
        raise ValueError(f"{name}: {error}") from None
