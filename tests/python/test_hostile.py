"""Readers that misbehave on purpose: each call ends in time with its exception, and the next
call on the same link gets its own reply, never what the misbehaving one left behind."""

from __future__ import annotations

import os
import select
import socket
import threading
import time
import tty
from typing import Callable, List, Optional, Tuple, Type

import pytest

import quennet

# The links' receive time-outs, from which a late reply counts.
TIMEOUT_S = {"tcp": 2.0, "serial": 0.65}
# The longest a call may take against these readers, with room for a loaded machine.
LONGEST_S = 8.0


def with_checksum(frame: bytes) -> bytes:
    return frame + bytes([-sum(frame) & 0xFF])


def proper_reply(code: int, number: int) -> bytes:
    """A reply whose two data bytes are the command's code and number: a version of code.number."""
    return with_checksum(bytes([0x0B, 0xFF, 0x04, 0x00, code, number & 0xFF]))


Write = Callable[[bytes], None]
# What the reader does with its first command: given the proper reply, a writer and the link.
Misbehaviour = Callable[[bytes, Write, str], None]


def silent(reply: bytes, write: Write, link: str) -> None:
    pass


def late(by_s: float) -> Misbehaviour:
    def answer(reply: bytes, write: Write, link: str) -> None:
        time.sleep(TIMEOUT_S[link] + by_s)
        write(reply)

    return answer


def garbage(reply: bytes, write: Write, link: str) -> None:
    write(bytes([0x55, 0xAA, 0x00, 0xFF, 0x0A, 0x13, 0x11, 0x0D] * 4))


def status_only(reply: bytes, write: Write, link: str) -> None:
    write(with_checksum(bytes([0x0B, 0xFF, 0x02, 0x00])))


def wrong_checksum(reply: bytes, write: Write, link: str) -> None:
    write(reply[:-1] + bytes([(reply[-1] + 1) & 0xFF]))


def twice(reply: bytes, write: Write, link: str) -> None:
    write(reply + reply)


class HostileReader:
    """Answers its first command the way *first* says and every later one properly, on a TCP
    port of 127.0.0.1 or on a pty."""

    def __init__(self, link: str, first: Misbehaviour) -> None:
        self._link = link
        self._first = first
        self._count = 0
        self._stop_r, self._stop_w = os.pipe()
        self._listener: Optional[socket.socket] = None
        self._master = self._slave = -1
        if link == "tcp":
            self._listener = socket.socket()
            self._listener.bind(("127.0.0.1", 0))
            self._listener.listen(1)
            self.name = f"tcp:127.0.0.1:{self._listener.getsockname()[1]}"
        else:
            self._master, self._slave = os.openpty()
            tty.setraw(self._slave)
            self.name = f"serial:{os.ttyname(self._slave)}"
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def close(self) -> None:
        os.write(self._stop_w, b"x")
        self._thread.join(10)
        for fd in (self._master, self._slave, self._stop_r, self._stop_w):
            if fd >= 0:
                os.close(fd)
        if self._listener is not None:
            self._listener.close()

    def _write_master(self, data: bytes) -> None:
        while data:
            data = data[os.write(self._master, data) :]

    def _ready(self, fd: int) -> bool:
        readable, _, _ = select.select([fd, self._stop_r], [], [])
        return self._stop_r not in readable

    def _run(self) -> None:
        if self._listener is None:
            self._serve(self._master, self._write_master)
            return
        if not self._ready(self._listener.fileno()):
            return
        connection, _ = self._listener.accept()
        with connection:
            self._serve(connection.fileno(), connection.sendall)

    def _serve(self, fd: int, write: Write) -> None:
        pending = b""
        while True:
            while len(pending) >= 3 and len(pending) >= 3 + pending[2]:
                frame, pending = pending[: 3 + pending[2]], pending[3 + pending[2] :]
                self._count += 1
                reply = proper_reply(frame[3], self._count)
                if self._count == 1:
                    self._first(reply, write, self._link)
                else:
                    write(reply)
            if not self._ready(fd):
                return
            try:
                data = os.read(fd, 512)
            except OSError:
                return
            if not data:
                return
            pending += data


LATE_10MS = late(0.01)

CASES: List[Tuple[str, Misbehaviour, Optional[Type[quennet.QuennetError]]]] = [
    ("silent", silent, quennet.NoReply),
    ("late-10ms", LATE_10MS, quennet.NoReply),
    ("late-500ms", late(0.5), quennet.NoReply),
    ("garbage", garbage, quennet.ReplyRefused),
    ("status-only", status_only, quennet.ReplyRefused),
    ("wrong-checksum", wrong_checksum, quennet.BadChecksum),
    ("twice", twice, None),
]


@pytest.fixture(params=["tcp", "serial"])
def hostile_link(request: pytest.FixtureRequest) -> str:
    return str(request.param)


@pytest.mark.parametrize("first, error", [(case[1], case[2]) for case in CASES], ids=[case[0] for case in CASES])
def test_ends_in_time_and_the_next_call_gets_its_own_reply(
    hostile_link: str, first: Misbehaviour, error: Optional[Type[quennet.QuennetError]]
) -> None:
    reader = HostileReader(hostile_link, first)
    try:
        with quennet.connect(reader.name) as link:
            start = time.monotonic()
            try:
                got: object = link.version()
            except quennet.QuennetError as raised:
                got = raised
            if error is None:
                assert got == quennet.Version(0x22, 1)
            elif first is LATE_10MS:
                # 10 ms is within a loaded machine's scheduling: landing in time is right too.
                assert isinstance(got, error) or got == quennet.Version(0x22, 1), got
            else:
                assert isinstance(got, error), got
            assert time.monotonic() - start < LONGEST_S
            assert link.version() == quennet.Version(0x22, 2)
    finally:
        reader.close()

