"""The exceptions a reader call raises, one class per cause a caller may want to catch.

The library answers with an integer result; :func:`error_for` turns a failing one into the
exception of its cause, carrying the code and the library's own text for it.
"""

from __future__ import annotations

from typing import Dict, Type

__all__ = [
    "BadChecksum",
    "InvalidArgument",
    "LinkError",
    "NoReply",
    "QuennetError",
    "ReplyRefused",
    "error_for",
]


class QuennetError(Exception):
    """A library call failed.

    Attributes:
        code: the library's result code.
        text: the library's text for that code.
        function: the export that returned it.
    """

    def __init__(self, code: int, text: str, function: str) -> None:
        super().__init__(f"{function}: {text} ({code})")
        self.code = code
        self.text = text
        self.function = function


class LinkError(QuennetError):
    """The link could not be opened (connect or serial open failed), or a frame could not be
    sent on it (101: the connection is gone, or the serial write went out short)."""


class NoReply(QuennetError):
    """No reply came within the link's time-out, receiving failed, or the reader closed the
    connection (201)."""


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
    101: LinkError,
    201: NoReply,
    301: ReplyRefused,
    401: BadChecksum,
    501: InvalidArgument,
    502: InvalidArgument,
}


def error_for(code: int, text: str, function: str) -> QuennetError:
    """The exception for the non-zero result *code* that *function* returned."""
    if code < 0:
        return LinkError(code, text, function)
    return _BY_CODE.get(code, QuennetError)(code, text, function)
