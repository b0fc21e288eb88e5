"""The exceptions a reader call raises, one class per cause a caller may want to catch.

The library answers with an integer result; :func:`error_for` turns a failing one into the
exception of its cause, carrying the code and the library's own text for it.
"""

from __future__ import annotations

import dataclasses
from typing import Dict, Optional, Tuple, Type

from . import _header

__all__ = [
    "BadChecksum",
    "InvalidArgument",
    "LinkError",
    "NoReply",
    "PartialWrite",
    "QuennetError",
    "ReplyRefused",
    "error_for",
]


@dataclasses.dataclass(frozen=True)
class PartialWrite:
    """How far a write of reader memory got before it failed.

    The reader takes its parameter memory one byte per exchange, so such a write cannot be all
    or nothing. Each entry names a part as "mac bytes 1-3 (11 22 33)", "mac byte 4 (44)" or
    "network block". Writing the same values again finishes the write.

    Attributes:
        written: the parts the reader confirmed.
        unconfirmed: the part whose exchange failed: the reader may or may not have taken it.
        not_sent: the parts never sent; the reader holds there what it held before.
        reader_holds: per part begun, what the reader now holds as far as known: the bytes in
            hexadecimal with ``??`` for a byte not known, or "as written" / "??" for a block.
    """

    written: Tuple[str, ...]
    unconfirmed: Tuple[str, ...]
    not_sent: Tuple[str, ...]
    reader_holds: Dict[str, str]

    def __str__(self) -> str:
        text = "written: " + (", ".join(self.written) or "nothing")
        if self.unconfirmed:
            text += "; sent but not confirmed (taken or not): " + ", ".join(self.unconfirmed)
        if self.not_sent:
            text += "; not sent: " + ", ".join(self.not_sent)
        held = "; ".join(f"{name} {value}" for name, value in self.reader_holds.items())
        return text + f"; the reader now holds, as far as known (?? unknown, the rest as it was): {held}; " + (
            "write the same values again to finish"
        )


class QuennetError(Exception):
    """A library call failed.

    Attributes:
        code: the library's result code.
        text: the library's text for that code.
        function: the export that returned it.
        reader: what the call tried to reach, as the message starts with it: the reader's
            name with its TCP port or serial speed always written out, and its address when
            it is not 255 (``tcp:127.0.0.1:4001``, ``serial:/dev/ttyUSB0@115200 address 5``);
            None when not known.
        partial: for a write of several bytes that failed part way (``write_parameters``,
            ``set_settings``), what went through and what the reader now holds; else None.
    """

    def __init__(self, code: int, text: str, function: str, reader: Optional[str] = None) -> None:
        self.code = code
        self.text = text
        self.function = function
        self.reader = reader
        self.partial: Optional[PartialWrite] = None
        super().__init__(self._message())

    def _message(self) -> str:
        message = f"{self.function}: {self.text} ({self.code})"
        if self.reader is not None:
            message = f"{self.reader}: {message}"
        if self.partial is not None:
            message += f"; {self.partial}"
        return message

    def with_partial(self, partial: PartialWrite) -> "QuennetError":
        """This error, its message telling *partial* too."""
        self.partial = partial
        self.args = (self._message(),)
        return self


class LinkError(QuennetError):
    """The link could not be opened (connect or serial open failed), or a frame could not be
    sent on it (101: the connection is gone, or the serial write went out short)."""


class NoReply(QuennetError):
    """No reply came within the link's time-out, receiving failed, the reader closed the
    connection, or the reply that came was another reader's (an address below 255 takes only
    its own reader's replies) (201)."""


class ReplyRefused(QuennetError):
    """The reply was malformed, came short, or the reader refused the command with a non-zero
    status (301)."""


class BadChecksum(QuennetError):
    """The reply's checksum was wrong (401)."""


class InvalidArgument(QuennetError):
    """The library refused the call's arguments and sent nothing (501, 502). The binding checks
    its arguments first, so this points at a disagreement between the two."""


# The open and close codes are all negative; the exchange codes are the positive ones.
_BY_CODE: Dict[int, Type[QuennetError]] = {
    _header.ERR_SEND: LinkError,
    _header.ERR_RECEIVE: NoReply,
    _header.ERR_REPLY: ReplyRefused,
    _header.ERR_CHECKSUM: BadChecksum,
    _header.ERR_LINK_CHOICE: InvalidArgument,
    _header.ERR_ARGUMENT: InvalidArgument,
}


def error_for(code: int, text: str, function: str, reader: Optional[str] = None) -> QuennetError:
    """The exception for the non-zero result *code* that *function* returned while trying to
    reach *reader* (see :attr:`QuennetError.reader`)."""
    if code < 0:
        return LinkError(code, text, function, reader)
    return _BY_CODE.get(code, QuennetError)(code, text, function, reader)
