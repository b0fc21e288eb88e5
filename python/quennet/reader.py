"""A reader on one open link: :func:`connect` opens it, :class:`Reader` runs the commands.

Every command goes through one export of the library, which builds the frame, exchanges it,
checks the reply and decodes it; this module only checks arguments before any I/O, hands the
library its buffers and turns the result into values or exceptions.

Threads: the library lets calls on different links run at once and forbids overlapping calls
on one link. Each :class:`Reader` therefore serialises its own calls with a lock, and the
library runs without the interpreter lock, so one reader per thread runs in parallel.
"""

from __future__ import annotations

import ctypes
import dataclasses
import os
import threading
import warnings
from ipaddress import IPv4Address
from types import TracebackType
from typing import Any, Callable, Dict, List, Optional, Sequence, Type, Union

from ._header import (
    INVALID_HANDLE,
    IPV4_SIZE,
    MAX_SET_FREQ_POINTS,
    MAX_TAG_WRITE,
    PARAM_DESTINATION,
    PARAM_DESTINATION_SIZE,
    PARAM_MAC,
    PARAM_MAC_SIZE,
    SERIAL_CLOSED,
    TAG_RECORD_SIZE,
    VALUE16_SIZE,
)
from ._library import INT_MAX, Handle, Library, ReaderTimeStruct, load_library
from .checks import SettingsRefused, SettingsWarning, blocks_to_read, check_change, check_settings
from .errors import LinkError, PartialWrite, QuennetError, error_for
from .names import ANY_ADDRESS, DEFAULT_BAUD, DEFAULT_TCP_PORT, parse_name
from .values import (
    RESULT_HEAD_SIZE,
    RF_POWER_SIZE,
    Antenna,
    FrequencyPoints,
    NetworkSettings,
    ReaderSettings,
    ReaderTime,
    TagReadResult,
    TagRecord,
    Version,
    check_byte,
    check_bytes,
    check_range,
    _points_tuple,
)

__all__ = ["DEFAULT_ADDRESS", "DEFAULT_BAUD", "DEFAULT_TCP_PORT", "Reader", "connect"]

#: The reader address every reader answers to.
DEFAULT_ADDRESS = ANY_ADDRESS

# The header's parameter addresses under the names this module has always given them.
MAC_PARAMETER = PARAM_MAC
DESTINATION_PARAMETER = PARAM_DESTINATION
MAC_PARAMETER_SIZE = PARAM_MAC_SIZE
DESTINATION_PARAMETER_SIZE = PARAM_DESTINATION_SIZE
# The destination port: the destination's last two bytes, least significant first.
DESTINATION_PORT_PARAMETER = PARAM_DESTINATION + IPV4_SIZE
DESTINATION_PORT_SIZE = PARAM_DESTINATION_SIZE - IPV4_SIZE

# The binding's own sizes: the reply buffer it hands the library, and the frames it takes.
_REPLY_BUFFER = 1024
# A command frame without its checksum byte, as exchange() takes it.
_MIN_FRAME_BODY = 4
_MAX_FRAME_BODY = 2 + 0xFF
_MAX_REPORTED = 255
_ACCESS_SIZE = 4
_REPLY_HEADER = 0x0B

_ByteArray = Any  # a ctypes array of c_ubyte; ctypes arrays have no precise static type


class _WriteUnit:
    """One part of a write: bytes sent one exchange each, or a block sent in one."""

    def __init__(self, name: str, data: bytes, send: Callable[[int], None], bytewise: bool) -> None:
        self.name = name
        self.data = data
        self.send = send  # sends byte *at* (bytewise) or the whole block (at = 0)
        self.bytewise = bytewise
        self.confirmed = 0
        self.done = False
        self.stopped = False

    def part(self, start: int, end: int) -> str:
        if not self.bytewise:
            return self.name
        span = f"byte {start + 1}" if end - start == 1 else f"bytes {start + 1}-{end}"
        return f"{self.name} {span} ({self.data[start:end].hex(' ').upper()})"

    def held(self) -> str:
        if not self.bytewise:
            return "as written" if self.done else "??"
        return " ".join(f"{b:02X}" if at < self.confirmed else "??" for at, b in enumerate(self.data))


def _write_units(units: Sequence[_WriteUnit]) -> None:
    """Sends *units* in order; a failure raises its error telling how far the write got."""
    for unit in units:
        try:
            if unit.bytewise:
                while unit.confirmed < len(unit.data):
                    unit.send(unit.confirmed)
                    unit.confirmed += 1
            else:
                unit.send(0)
            unit.done = True
        except QuennetError as error:
            unit.stopped = True
            raise error.with_partial(_partial_of(units)) from None


def _partial_of(units: Sequence[_WriteUnit]) -> PartialWrite:
    written: List[str] = []
    unconfirmed: List[str] = []
    not_sent: List[str] = []
    holds: Dict[str, str] = {}
    reached = True
    for unit in units:
        size = len(unit.data)
        if not reached:
            not_sent.append(unit.part(0, size))
            continue
        if unit.done or (unit.bytewise and unit.confirmed > 0):
            written.append(unit.part(0, unit.confirmed if unit.bytewise else size))
        if unit.stopped:
            reached = False
            unconfirmed.append(unit.part(unit.confirmed, unit.confirmed + 1))
            if unit.bytewise and unit.confirmed + 1 < size:
                not_sent.append(unit.part(unit.confirmed + 1, size))
        holds[unit.name] = unit.held()
    return PartialWrite(tuple(written), tuple(unconfirmed), tuple(not_sent), holds)


def _buffer(size: int, content: bytes = b"") -> _ByteArray:
    buffer = (ctypes.c_ubyte * size)()
    ctypes.memmove(buffer, content, len(content))
    return buffer


def connect(
    name: str,
    *,
    address: int = DEFAULT_ADDRESS,
    library: Union[str, "os.PathLike[str]", None] = None,
) -> Reader:
    """Open the link to a reader and return it as a :class:`Reader`.

    Args:
        name: ``tcp:IP[:PORT]`` (dotted IPv4 text, names are never resolved; port 100 when
            left out) or ``serial:PORT[@BAUD]`` (``COMn`` or a device path such as
            ``/dev/ttyUSB0``; 115200 Bd when left out).
        address: the reader address every command carries, 0 to 255; 255 reaches any reader.
        library: the library file to use; by default :func:`quennet.load_library` finds it.

    Raises:
        ValueError: *name* or *address* is not valid; nothing was opened.
        TypeError: *name* is not text or *address* not an int; nothing was opened.
        LinkError: the connection or the port could not be opened.
        LibraryNotFound: the library could not be loaded.
    """
    target = parse_name(name)
    check_byte("address", address)
    lib = load_library(library)
    handle = Handle(0)
    if target.kind == "tcp":
        result: int = lib.Socket_ConnectSocket(ctypes.byref(handle), target.where.encode("ascii"), target.number)
        function = "Socket_ConnectSocket"
    else:
        result = lib.Serial_OpenSeries(ctypes.byref(handle), os.fsencode(target.where), target.number)
        function = "Serial_OpenSeries"
    if result != 0:
        # After a failure the library may leave the socket or port open in our variable.
        if handle.value not in (0, INVALID_HANDLE):
            (lib.Socket_CloseSocket if target.kind == "tcp" else lib.Serial_CloseSeries)(handle)
        raise error_for(result, lib.result_text(result), function, target.tried(address))
    return Reader(lib, target.kind, handle.value, name, address)


class Reader:
    """One reader on one open link (made by :func:`connect`).

    A context manager: leaving a ``with`` block closes the link, also when an exception leaves
    it. Every command raises a :class:`~quennet.QuennetError` subclass when the library
    reports a failure; before anything is sent, ``TypeError`` for an argument of the wrong type
    and ``ValueError`` for a value it would refuse or could not send unchanged. Calls from
    several threads are serialised.
    """

    def __init__(self, library: Library, kind: str, handle: int, name: str, address: int) -> None:
        """Take over an open link; use :func:`connect` rather than calling this."""
        self._library = library
        self._kind = kind
        self._handle = handle
        self._lock = threading.Lock()
        self.name = name
        self.address = address
        # What every error message names: the link as opened and the address.
        self._tried = parse_name(name).tried(address)

    # -- the link ---------------------------------------------------------------------------

    @property
    def closed(self) -> bool:
        """True once the link has been closed."""
        return self._handle == 0

    def close(self) -> None:
        """Close the link; closing a closed reader does nothing.

        Raises:
            LinkError: the library reported that the serial port could not be closed (the
                reader counts as closed all the same).
        """
        with self._lock:
            handle, self._handle = self._handle, 0
            if handle == 0:
                return
            if self._kind == "tcp":
                self._library.Socket_CloseSocket(handle)
                return
            result: int = self._library.Serial_CloseSeries(handle)
        if result != SERIAL_CLOSED:
            raise LinkError(result, "the serial port could not be closed", "Serial_CloseSeries", self._tried)

    def __enter__(self) -> Reader:
        return self

    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None:
        self.close()

    def __del__(self) -> None:
        # A forgotten reader must not keep a port locked for the rest of the process.
        try:
            self.close()
        except Exception:  # noqa: BLE001 - nothing can be reported from a finaliser
            pass

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<quennet.Reader {self.name!r} address={self.address} {state}>"

    def _call(self, function: str, *args: Any) -> None:
        """Run the command *function* with the link handles and the reader address around
        *args*, raising on a non-zero result."""
        with self._lock:
            if self._handle == 0:
                raise ValueError(f"reader {self.name!r} is closed")
            serial, sock = (self._handle, 0) if self._kind == "serial" else (0, self._handle)
            result: int = getattr(self._library, function)(serial, sock, *args, self.address)
        if result != 0:
            raise error_for(result, self._library.result_text(result), function, self._tried)

    def exchange(self, frame: bytes) -> bytes:
        """Send one raw command frame and return the reply frame as it arrived.

        *frame* is the command frame without its checksum, 4 to 257 bytes (header 0x0A, reader
        address, length, command code, data), as ``quennet raw`` takes it: the library appends
        the checksum. ``exchange(bytes.fromhex("0AFF0222"))`` asks the firmware version. The
        link checks the reply's header, length and status; its checksum is not checked (the
        command methods do). A frame the reader does not answer (command code 0x3F on TCP)
        gives ``b""``.
        """
        check_bytes("frame", frame, _MIN_FRAME_BODY, _MAX_FRAME_BODY)
        # The last byte is where the library writes the checksum.
        command = _buffer(len(frame) + 1, bytes(frame))
        reply = _buffer(_REPLY_BUFFER)
        with self._lock:
            if self._handle == 0:
                raise ValueError(f"reader {self.name!r} is closed")
            function = "Socket_SendAndRecv" if self._kind == "tcp" else "Serial_SendAndRecv"
            result: int = getattr(self._library, function)(self._handle, command, reply, len(frame) + 1)
        if result != 0:
            raise error_for(result, self._library.result_text(result), function, self._tried)
        if reply[0] != _REPLY_HEADER:
            return b""
        return bytes(reply[: 3 + reply[2]])

    # -- reader management ------------------------------------------------------------------

    def version(self) -> Version:
        """The reader's firmware version."""
        major, minor = ctypes.c_ubyte(), ctypes.c_ubyte()
        self._call("Config_GetLocatorVersion", ctypes.byref(major), ctypes.byref(minor))
        return Version(major.value, minor.value)

    def reset(self) -> None:
        """Make the reader reset. It may drop the link while it restarts: reconnect after it."""
        self._call("Config_ResetReader")

    def set_baud_code(self, code: int) -> None:
        """Send the reader a serial baud-rate code (0 to 255; the codes are the reader's). The
        link itself is not touched: reconnect at the new rate."""
        check_byte("code", code)
        self._call("Config_SetReaderBaud", code)

    def error_query(self) -> None:
        """Ask the reader's error state; returns when the reader answered with status 0."""
        self._call("ErrorQuery")

    # -- network settings and parameter memory ----------------------------------------------

    def network(self) -> NetworkSettings:
        """The reader's network settings block, *value16* included (see
        :class:`NetworkSettings`)."""
        parts = [_buffer(IPV4_SIZE) for _ in range(3)]
        value16 = _buffer(VALUE16_SIZE)
        self._call("Config_GetIntrnetAccess", *parts, value16)
        ip, mask, gateway = (IPv4Address(bytes(part)) for part in parts)
        return NetworkSettings(ip, mask, gateway, int.from_bytes(bytes(value16), "big"))

    def set_network(self, settings: NetworkSettings) -> None:
        """Write the reader's network settings block, all four fields as given. To change some
        of them and keep the others (*value16* above all), use :meth:`update_network`."""
        if not isinstance(settings, NetworkSettings):
            raise TypeError(f"settings must be NetworkSettings, not {type(settings).__name__}")
        parts = [_buffer(IPV4_SIZE, a.packed) for a in (settings.ip, settings.mask, settings.gateway)]
        value16 = _buffer(VALUE16_SIZE, settings.value16.to_bytes(VALUE16_SIZE, "big"))
        self._call("Config_SetIntrnetAccess", *parts, value16)

    def update_network(
        self,
        *,
        ip: Union[IPv4Address, str, None] = None,
        mask: Union[IPv4Address, str, None] = None,
        gateway: Union[IPv4Address, str, None] = None,
        value16: Optional[int] = None,
        strict: bool = False,
    ) -> NetworkSettings:
        """Read the reader's network settings block, change only the fields given, write it
        back and return what was written. The fields left out, *value16* among them, keep the
        reader's own values. Addresses are ``IPv4Address`` or dotted text.

        Before the write, the settings check runs on the settings as they will stand
        (:func:`~quennet.checks.check_change`): the block as it will be written and, when *ip*
        or *mask* changes, the reader's destination (read for it). Each finding is issued as a
        :class:`~quennet.SettingsWarning` with ``warnings.warn``; with *strict* a finding raises
        :class:`~quennet.SettingsRefused` instead and nothing is written (before anything is
        sent when the fields given are enough to tell).

        Raises ``ValueError`` or ``TypeError`` for a bad field before anything is sent,
        :class:`~quennet.SettingsRefused` (a ``ValueError``) with *strict*, and the reads' or the
        write's :class:`~quennet.QuennetError`.
        """
        changes: dict[str, Any] = {}
        for name, value in (("ip", ip), ("mask", mask), ("gateway", gateway)):
            if value is None:
                continue
            if isinstance(value, str):
                value = IPv4Address(value)
            changes[name] = value
        if value16 is not None:
            changes["value16"] = value16
        if not changes:
            raise ValueError("update_network: give at least one of ip, mask, gateway, value16")
        # Check the fields before the read: a bad one sends nothing at all.
        dataclasses.replace(NetworkSettings(IPv4Address(0), IPv4Address(0), IPv4Address(0), 0), **changes)
        given = check_settings({name: value for name, value in changes.items() if name != "value16"})
        if strict and given:
            raise SettingsRefused(given)
        current = self.network()
        held: Dict[str, Any] = dataclasses.asdict(current)
        if "destination" in blocks_to_read(changes):
            destination = self.read_parameters(PARAM_DESTINATION, PARAM_DESTINATION_SIZE)
            held["dest_ip"] = IPv4Address(destination[:IPV4_SIZE])
            held["dest_port"] = int.from_bytes(destination[IPV4_SIZE:], "little")
        findings = check_change(changes, held)
        if findings and strict:
            raise SettingsRefused(findings)
        for finding in findings:
            warnings.warn(SettingsWarning(finding), stacklevel=2)
        settings = dataclasses.replace(current, **changes)
        self.set_network(settings)
        return settings

    def read_parameters(self, address: int, count: int) -> bytes:
        """*count* bytes of parameter memory from *address* (0 to 255) on, one exchange per
        byte; the address wraps from 255 to 0."""
        check_byte("address", address)
        check_range("count", count, 1, INT_MAX)
        data = _buffer(count)
        self._call("Parameter_GetReader", address, count, data)
        return bytes(data)

    def write_parameters(self, address: int, data: bytes) -> None:
        """Write 1 to 255 bytes of parameter memory from *address* (0 to 255) on, one exchange
        per byte; the address wraps from 255 to 0. A failure ends the run; the bytes before it
        stay written, and the error's ``partial`` names them."""
        check_byte("address", address)
        check_bytes("data", data, 1, 0xFF)
        _write_units([self._parameter_unit(f"parameters from {address}", address, bytes(data))])

    def _parameter_unit(self, name: str, address: int, data: bytes) -> _WriteUnit:
        # One exchange per byte either way; one call per byte tells how far a failed run got.
        def send(at: int) -> None:
            self._call("Parameter_SetReader", (address + at) & 0xFF, 1, _buffer(1, data[at : at + 1]))

        return _WriteUnit(name, data, send, bytewise=True)

    def settings(self) -> ReaderSettings:
        """Everything the field tool's Read shows: the MAC address, the network settings block
        and the destination address and port, in the tool's order. Stops at the first failure."""
        mac = self.read_parameters(PARAM_MAC, PARAM_MAC_SIZE)
        network = self.network()
        destination = self.read_parameters(PARAM_DESTINATION, PARAM_DESTINATION_SIZE)
        return ReaderSettings(
            mac=mac,
            network=network,
            destination_ip=IPv4Address(destination[:IPV4_SIZE]),
            destination_port=int.from_bytes(destination[IPV4_SIZE:], "little"),
        )

    def set_settings(self, settings: ReaderSettings) -> None:
        """Write what the field tool's Set writes, in its order: the MAC address, the network
        settings block, then the destination address and port. Stops at the first failure; its
        error's ``partial`` (a :class:`~quennet.PartialWrite`) and message say which bytes
        went through and what the reader now holds as far as known. To recover, call it again
        with the same settings."""
        if not isinstance(settings, ReaderSettings):
            raise TypeError(f"settings must be ReaderSettings, not {type(settings).__name__}")
        # The reader keeps the destination port least significant byte first.
        destination = settings.destination_ip.packed + settings.destination_port.to_bytes(2, "little")
        _write_units(
            [
                self._parameter_unit("mac", PARAM_MAC, bytes(settings.mac)),
                _WriteUnit("network block", b"", lambda _: self.set_network(settings.network), bytewise=False),
                self._parameter_unit("destination", PARAM_DESTINATION, destination),
            ]
        )

    # -- RF settings --------------------------------------------------------------------------

    def rf_power(self) -> bytes:
        """The four RF power bytes."""
        power = _buffer(RF_POWER_SIZE)
        self._call("Config_GetRfPower", power)
        return bytes(power)

    def set_rf_power(self, power: bytes) -> None:
        """Write the four RF power bytes."""
        check_bytes("power", power, RF_POWER_SIZE, RF_POWER_SIZE)
        self._call("Config_SetRfPower", _buffer(RF_POWER_SIZE, bytes(power)))

    def frequency_points(self) -> FrequencyPoints:
        """The list of frequency points, in the form the reader reports it."""
        count = ctypes.c_int()
        points = (ctypes.c_int * _MAX_REPORTED)()
        self._call("Config_GetFreqPoint", ctypes.byref(count), points)
        if count.value == 0:
            return FrequencyPoints((points[0],), one_point_form=True)
        return FrequencyPoints(tuple(points[: count.value]))

    def set_frequency_points(self, points: Union[FrequencyPoints, Sequence[int]]) -> None:
        """Write the list of frequency points: 1 to 144 of them, each 0 to 255; a
        :class:`FrequencyPoints` with *one_point_form* sends the reader's one-point form."""
        given = points.points if isinstance(points, FrequencyPoints) else _points_tuple(points)
        if not 1 <= len(given) <= MAX_SET_FREQ_POINTS:
            raise ValueError(f"write 1 to {MAX_SET_FREQ_POINTS} frequency points, not {len(given)}")
        frequencies = points if isinstance(points, FrequencyPoints) else FrequencyPoints(given)
        count = 0 if frequencies.one_point_form else len(frequencies.points)
        array = (ctypes.c_int * len(frequencies.points))(*frequencies.points)
        self._call("Config_SetFreqPoint", count, array)

    def antenna(self) -> Antenna:
        """The antenna byte and the byte the reader answers beside it."""
        antenna, extra = ctypes.c_int(), ctypes.c_int()
        self._call("Config_GetAntenna", ctypes.byref(antenna), ctypes.byref(extra))
        return Antenna(antenna.value, extra.value)

    def set_antenna(self, antenna: int) -> None:
        """Write the antenna byte (0 to 255)."""
        self._set_byte("Config_SetAntenna", "antenna", antenna)

    def tag_mode(self) -> int:
        """The single/fast tag mode byte."""
        return self._get_byte("Config_GetSingleFastTagMode")

    def set_tag_mode(self, mode: int) -> None:
        """Write the single/fast tag mode byte (0 to 255)."""
        self._set_byte("Config_SetSingleFastTagMode", "mode", mode)

    def set_test_mode(self, mode: int) -> None:
        """Write the test mode byte (0 to 255)."""
        self._set_byte("Config_SetTestMode", "mode", mode)

    def sensitivity(self) -> int:
        """The sensitivity byte (the one parameter memory holds at ``QUENNET_PARAM_SENSITIVITY``)."""
        value = ctypes.c_int()
        self._call("Activty_GetSensitivity", ctypes.byref(value))
        return value.value

    def set_sensitivity(self, value: int) -> None:
        """Write the sensitivity (0 to 255)."""
        self._set_byte("Activty_SetSensitivity", "value", value)

    # -- ports and clock ----------------------------------------------------------------------

    def set_output_port(self, port: int, value: int) -> None:
        """Write *value* to output *port* (both 0 to 255; their meaning is the reader's)."""
        check_byte("port", port)
        check_byte("value", value)
        self._call("Config_SetOutPort", port, value)

    def input_port(self, port: int) -> int:
        """The value of input *port* (0 to 255)."""
        check_byte("port", port)
        value = ctypes.c_ubyte()
        self._call("Config_GetInPort", port, ctypes.byref(value))
        return value.value

    def clock(self) -> ReaderTime:
        """The reader's clock: its seven bytes, first to seventh (see :class:`ReaderTime`)."""
        time = ReaderTimeStruct()
        self._call("Config_GetReaderTime", ctypes.byref(time))
        return ReaderTime.from_bytes(bytes(time))

    def set_clock(self, time: ReaderTime) -> None:
        """Set the reader's clock to the seven bytes of *time*, sent first to seventh (their
        meaning is the reader's: see :class:`ReaderTime`)."""
        if not isinstance(time, ReaderTime):
            raise TypeError(f"time must be ReaderTime, not {type(time).__name__}")
        self._call("Config_SetReaderTime", ReaderTimeStruct.from_buffer_copy(bytes(time)))

    # -- tags ---------------------------------------------------------------------------------

    def identify_tags(self) -> None:
        """Start tag identification; :meth:`tag_records` then fetches what was found."""
        self._call("Activty_TagDiscern")

    def rf_off(self) -> None:
        """Switch the RF field off."""
        self._call("Activty_CloseRF")

    def tag_control(self, access: bytes, code: int) -> bytes:
        """Send control *code* (0 to 255) with the four *access* bytes; returns the reply's
        five result bytes."""
        check_bytes("access", access, _ACCESS_SIZE, _ACCESS_SIZE)
        check_byte("code", code)
        head = _buffer(RESULT_HEAD_SIZE)
        self._call("Activty_TagControl", _buffer(_ACCESS_SIZE, bytes(access)), code, head)
        return bytes(head)

    def tag_read(self, access: bytes, address: int, length: int) -> TagReadResult:
        """Read *length* (0 to 255) bytes of tag memory at *address* (0 to 255)."""
        check_bytes("access", access, _ACCESS_SIZE, _ACCESS_SIZE)
        check_byte("address", address)
        check_byte("length", length)
        result = _buffer(RESULT_HEAD_SIZE + length)
        self._call("Activty_TagRead", _buffer(_ACCESS_SIZE, bytes(access)), address, length, result)
        raw = bytes(result)
        return TagReadResult(head=raw[:RESULT_HEAD_SIZE], data=raw[RESULT_HEAD_SIZE:])

    def tag_write(self, access: bytes, address: int, data: bytes) -> bytes:
        """Write *data* (0 to 53 bytes) to tag memory at *address* (0 to 255); returns the
        reply's five result bytes."""
        check_bytes("access", access, _ACCESS_SIZE, _ACCESS_SIZE)
        check_byte("address", address)
        check_bytes("data", data, 0, MAX_TAG_WRITE)
        head = _buffer(RESULT_HEAD_SIZE)
        payload = _buffer(max(len(data), 1), bytes(data))
        self._call("Activty_TagWrite", _buffer(_ACCESS_SIZE, bytes(access)), address, len(data), payload, head)
        return bytes(head)

    def tag_records(self) -> List[TagRecord]:
        """The tag records of one reply (the reader may hold more: ask until the list is
        empty)."""
        records = _buffer(_MAX_REPORTED * TAG_RECORD_SIZE)
        count = ctypes.c_int()
        self._call("Activty_GetTagData", records, ctypes.byref(count))
        raw = bytes(records)
        return [TagRecord(raw[i * TAG_RECORD_SIZE : (i + 1) * TAG_RECORD_SIZE]) for i in range(count.value)]

    def reader_status(self) -> int:
        """The reader's status byte."""
        return self._get_byte("Activty_GetReaderStatus")

    # -- shared shapes --------------------------------------------------------------------

    def _set_byte(self, function: str, name: str, value: int) -> None:
        check_byte(name, value)
        self._call(function, value)

    def _get_byte(self, function: str) -> int:
        value = ctypes.c_ubyte()
        self._call(function, ctypes.byref(value))
        return value.value

