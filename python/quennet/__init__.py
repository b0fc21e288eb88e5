"""Quennet from Python: drive an RFID tag reader over TCP or a serial port.

A thin, typed layer over the quennet shared library (``libquennet.so.1``, ``quennet.dll``):
every exchange with the reader runs through the library's exports, so frames, checksums,
time-outs and result codes are exactly the library's. ::

    import quennet

    with quennet.connect("tcp:127.0.0.1:4001") as reader:
        print(reader.version())
        settings = reader.settings()

Readers are named as on the command line: ``tcp:IP[:PORT]`` (port ``DEFAULT_TCP_PORT``, 100,
by default) or ``serial:PORT[@BAUD]`` (``COMn`` or a device path, ``DEFAULT_BAUD``, 115200 Bd,
by default). Commands go to the reader address ``DEFAULT_ADDRESS`` (255, any reader) unless
:func:`connect` is given another.

Failures raise :class:`QuennetError` subclasses (:class:`LinkError`, :class:`NoReply`,
:class:`ReplyRefused`, :class:`BadChecksum`, :class:`InvalidArgument`); arguments the reader
could not take unchanged raise ``ValueError`` before anything is sent.

:func:`check_settings` says what in a reader's network settings cannot work (a gateway
outside the subnet, a mask with holes, a multicast MAC...), before they are written: a list of
:class:`SettingsFinding`, empty when nothing is wrong. :func:`check_change` checks a change as
the settings will stand; :meth:`Reader.update_network` warns of its findings
(:class:`SettingsWarning`) or, with ``strict=True``, raises :class:`SettingsRefused` and writes
nothing.

:mod:`quennet.inventory` reads the fleet's CSV inventory as ``quennet fleet --inventory`` does,
without loading the library.

Threads: a :class:`Reader` serialises its own calls; use one reader object per thread to talk
to several readers at once (the library runs without holding the interpreter lock).

The library is found as :func:`load_library` describes: the file named by the environment
variable ``ENVIRONMENT_VARIABLE`` names (``QUENNET_LIBRARY``), else a copy in this package's
folder, else an installed one.
"""

from ._library import ENVIRONMENT_VARIABLE, LibraryNotFound, load_library
from .checks import SettingsFinding, SettingsRefused, SettingsWarning, check_change, check_settings
from .errors import BadChecksum, InvalidArgument, LinkError, NoReply, PartialWrite, QuennetError, ReplyRefused
from .reader import DEFAULT_ADDRESS, DEFAULT_BAUD, DEFAULT_TCP_PORT, Reader, connect
from .values import (
    Antenna,
    FrequencyPoints,
    NetworkSettings,
    ReaderSettings,
    ReaderTime,
    TagReadResult,
    TagRecord,
    Version,
    mac_from_text,
    mac_to_text,
)

__version__ = "1.0.0"

__all__ = [
    "DEFAULT_ADDRESS",
    "DEFAULT_BAUD",
    "DEFAULT_TCP_PORT",
    "ENVIRONMENT_VARIABLE",
    "Antenna",
    "BadChecksum",
    "FrequencyPoints",
    "InvalidArgument",
    "LibraryNotFound",
    "LinkError",
    "NetworkSettings",
    "NoReply",
    "PartialWrite",
    "QuennetError",
    "Reader",
    "ReaderSettings",
    "ReaderTime",
    "ReplyRefused",
    "SettingsFinding",
    "SettingsRefused",
    "SettingsWarning",
    "TagReadResult",
    "TagRecord",
    "Version",
    "check_change",
    "check_settings",
    "connect",
    "load_library",
    "mac_from_text",
    "mac_to_text",
]
