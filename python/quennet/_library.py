"""Finding and loading the shared library, and the C prototypes of its exports.

Everything that knows the library's C signatures lives here: one table of argument types, so a
wrong width (a handle is ``intptr_t``, not ``int``) can only be wrong in one place. The rest of
the package calls the exports through :class:`Library` and never declares a prototype itself.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from pathlib import Path
from typing import Any, Dict, Optional, Sequence, Tuple, Type, Union

__all__ = [
    "ENVIRONMENT_VARIABLE",
    "Handle",
    "INT_MAX",
    "Library",
    "LibraryNotFound",
    "ReaderTimeStruct",
    "load_library",
]

#: The environment variable that names the library file when no path is given.
ENVIRONMENT_VARIABLE = "QUENNET_LIBRARY"

# ``QuennetHandle`` is ``intptr_t``: 8 bytes on a 64-bit process, so an ``int`` would cut a
# Windows handle in half and let the library write past the caller's variable.
Handle = ctypes.c_ssize_t

#: The largest value of a C ``int``: the bound of every count and speed the exports take.
INT_MAX = 0x7FFFFFFF

_IS_WINDOWS = sys.platform == "win32"
_FILE_NAMES: Tuple[str, ...] = ("quennet.dll", "libquennet.dll") if _IS_WINDOWS else ("libquennet.so.1",)


class ReaderTimeStruct(ctypes.Structure):
    """The C record ``ReaderTime``: seven bytes, passed by value to ``Config_SetReaderTime``."""

    _fields_ = [
        ("first", ctypes.c_ubyte),
        ("second", ctypes.c_ubyte),
        ("third", ctypes.c_ubyte),
        ("fourth", ctypes.c_ubyte),
        ("fifth", ctypes.c_ubyte),
        ("sixth", ctypes.c_ubyte),
        ("seventh", ctypes.c_ubyte),
    ]


_Bytes = ctypes.POINTER(ctypes.c_ubyte)
_Ints = ctypes.POINTER(ctypes.c_int)
_Int = ctypes.c_int
_ArgTypes = Sequence[Type[Any]]

# Every command takes (hCom, sock, ...own arguments..., readerAddr); this table lists only the
# arguments in between.
_COMMANDS: Dict[str, _ArgTypes] = {
    "Config_GetLocatorVersion": (_Bytes, _Bytes),
    "Config_ResetReader": (),
    "Config_SetReaderBaud": (_Int,),
    "ErrorQuery": (),
    "Config_SetIntrnetAccess": (_Bytes, _Bytes, _Bytes, _Bytes),
    "Config_GetIntrnetAccess": (_Bytes, _Bytes, _Bytes, _Bytes),
    "Parameter_SetReader": (_Int, _Int, _Bytes),
    "Parameter_GetReader": (_Int, _Int, _Bytes),
    "Config_SetRfPower": (_Bytes,),
    "Config_GetRfPower": (_Bytes,),
    "Config_SetFreqPoint": (_Int, _Ints),
    "Config_GetFreqPoint": (_Ints, _Ints),
    "Config_SetAntenna": (_Int,),
    "Config_GetAntenna": (_Ints, _Ints),
    "Config_SetSingleFastTagMode": (_Int,),
    "Config_GetSingleFastTagMode": (_Bytes,),
    "Config_SetTestMode": (_Int,),
    "Activty_SetSensitivity": (_Int,),
    "Activty_GetSensitivity": (_Ints,),
    "Config_SetOutPort": (_Int, _Int),
    "Config_GetInPort": (_Int, _Bytes),
    "Config_SetReaderTime": (ReaderTimeStruct,),
    "Config_GetReaderTime": (ctypes.POINTER(ReaderTimeStruct),),
    "Activty_TagDiscern": (),
    "Activty_CloseRF": (),
    "Activty_TagControl": (_Bytes, _Int, _Bytes),
    "Activty_TagRead": (_Bytes, _Int, _Int, _Bytes),
    "Activty_TagWrite": (_Bytes, _Int, _Int, _Bytes, _Bytes),
    "Activty_GetTagData": (_Bytes, _Ints),
    "Activty_GetReaderStatus": (_Bytes,),
}

_LINKS: Dict[str, _ArgTypes] = {
    "Socket_ConnectSocket": (ctypes.POINTER(Handle), ctypes.c_char_p, _Int),
    "Socket_SendAndRecv": (Handle, _Bytes, _Bytes, _Int),
    "Socket_CloseSocket": (Handle,),
    "Serial_OpenSeries": (ctypes.POINTER(Handle), ctypes.c_char_p, _Int),
    "Serial_SendAndRecv": (Handle, _Bytes, _Bytes, _Int),
    "Serial_CloseSeries": (Handle,),
}


class LibraryNotFound(OSError):
    """The shared library could not be found or loaded, or lacks one of the exports. The
    message says what was tried, what to install, and which variable names a file."""


class Library:
    """The loaded library with every export's prototype set.

    Attribute access gives the export of that name (``library.Config_ResetReader``). Calls
    release the interpreter lock while the library waits on the reader.
    """

    def __init__(self, path: str) -> None:
        """Load the library file at *path* and declare every export."""
        try:
            self._dll = ctypes.CDLL(path)
        except OSError as error:
            raise LibraryNotFound(f"cannot load the quennet library {path!r}: {error}") from error
        self.path = path
        try:
            for name, between in _COMMANDS.items():
                self._declare(name, (Handle, Handle, *between, _Int))
            for name, argtypes in _LINKS.items():
                self._declare(name, argtypes)
            text = self._dll.Quennet_ResultText
        except AttributeError as error:
            raise LibraryNotFound(f"{path!r} is not the quennet library: {error}") from error
        text.argtypes = (_Int,)
        text.restype = ctypes.c_char_p

    def _declare(self, name: str, argtypes: _ArgTypes) -> None:
        function = getattr(self._dll, name)
        function.argtypes = tuple(argtypes)
        function.restype = _Int

    def __getattr__(self, name: str) -> Any:
        """The export *name* (only the declared ones reach here through the table)."""
        if name in _COMMANDS or name in _LINKS:
            return getattr(self._dll, name)
        raise AttributeError(name)

    def result_text(self, code: int) -> str:
        """The library's short English text for a result *code*."""
        raw: Optional[bytes] = self._dll.Quennet_ResultText(code)
        return raw.decode("ascii", "replace") if raw is not None else "unknown result"


# What a user without the library can do about it.
_INSTALL_HINT = (
    "Install the quennet library: on Windows, put quennet.dll from the quennet zip (bin\\x64 for "
    "64-bit Python, bin for 32-bit) beside the quennet package or on PATH"
    if _IS_WINDOWS
    else "Install the quennet library: the libquennet1 package (apt install ./libquennet1_*.deb), "
    "or build it and run 'cmake --install build/default' and 'ldconfig'"
) + f"; or set {ENVIRONMENT_VARIABLE} to the library file's path."

_loaded: Dict[str, Library] = {}
_lock = threading.Lock()


def _candidates() -> Tuple[str, ...]:
    """Where the library is looked for when no path is given, in order."""
    from_environment = os.environ.get(ENVIRONMENT_VARIABLE)
    if from_environment:
        return (from_environment,)
    own_folder = Path(__file__).resolve().parent
    beside = tuple(str(own_folder / name) for name in _FILE_NAMES if (own_folder / name).is_file())
    # An installed copy: on Linux a bare file name goes through the loader's own search
    # (LD_LIBRARY_PATH, ld.so.cache); Windows no longer searches PATH for a bare name, so the
    # DLL is looked up there first.
    if _IS_WINDOWS:
        found = (ctypes.util.find_library(Path(name).stem) for name in _FILE_NAMES)
        return beside + tuple(path for path in found if path)
    return beside + _FILE_NAMES


def load_library(path: Union[str, "os.PathLike[str]", None] = None) -> Library:
    """Load the quennet library, once per file, and return it.

    With *path*, that file is loaded. Without it, the first of these that loads is used:

    1. the file named by the environment variable ``QUENNET_LIBRARY`` (and only that one when
       the variable is set);
    2. ``libquennet.so.1`` (``quennet.dll`` on Windows) in the package's own folder;
    3. an installed copy: found by the system's loader under that same name on Linux, on
       ``PATH`` on Windows.

    Raises :class:`LibraryNotFound` when none loads.
    """
    candidates = (os.fspath(path),) if path is not None else _candidates()
    failures = []
    with _lock:
        for candidate in candidates:
            if candidate in _loaded:
                return _loaded[candidate]
            try:
                library = Library(candidate)
            except LibraryNotFound as error:
                failures.append(str(error))
                continue
            _loaded[candidate] = library
            return library
    raise LibraryNotFound("; ".join(failures) + "\n" + _INSTALL_HINT)
