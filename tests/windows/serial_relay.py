#!/usr/bin/python3
"""Runs a Windows test program under wine with a COM port that leads to the simulator.

Wine cannot make a pseudo-terminal, so this program holds one: it links the slave as a COM
port of the wine prefix ($WINEPREFIX/dosdevices/comN, the first free N from 10 up; COM1 is the
machine's console under wine) and passes the bytes of the master on, both ways, to a TCP
connection on 127.0.0.1 that the test program's in-process simulator makes
(Simulator::start_serial_relay). Each new connection replaces the one before: every test
starts a simulator of its own. Bytes from the port while no simulator is connected are
dropped, as a reader that is not there would drop them.

The test program learns both ends from its environment: QUENNET_TEST_COM_PORT (e.g. COM10)
and QUENNET_TEST_SERIAL_RELAY (the TCP port to connect to).

usage: serial_relay.py WINE_RUNNER PROGRAM [ARGUMENT...]
Exit status: the program's.
"""
import os
import select
import socket
import subprocess
import sys
import threading
import tty

FIRST_COM = 10
LAST_COM = 255


def take_com_link(dosdevices, slave_path):
    """Links the first free comN (or one whose device is gone) to the slave; returns N."""
    for number in range(FIRST_COM, LAST_COM + 1):
        link = os.path.join(dosdevices, "com%d" % number)
        if os.path.islink(link) and not os.path.exists(link):
            try:
                os.unlink(link)
            except FileNotFoundError:
                pass
        try:
            os.symlink(slave_path, link)
            return number, link
        except FileExistsError:
            continue
    raise RuntimeError("no free COM number in %s" % dosdevices)


class Relay:
    def __init__(self, master):
        self.master = master
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.wake_read, self.wake_write = os.pipe()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        current = None
        while True:
            watched = [self.master, self.listener, self.wake_read] + ([current] if current else [])
            readable, _, _ = select.select(watched, [], [])
            if self.wake_read in readable:
                break
            # A new simulator connects before its test writes to the port: take it first, so
            # the test's bytes reach it and not the simulator of the test before.
            if self.listener in readable:
                if current:
                    current.close()
                current, _ = self.listener.accept()
                current.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if self.master in readable:
                data = os.read(self.master, 4096)
                if current and data:
                    try:
                        current.sendall(data)
                    except OSError:
                        current.close()
                        current = None
            if current and current in readable:
                try:
                    data = current.recv(4096)
                except OSError:
                    data = b""
                if data:
                    os.write(self.master, data)
                else:
                    current.close()
                    current = None
        if current:
            current.close()

    def stop(self):
        os.write(self.wake_write, b"x")
        self.thread.join()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    runner = sys.argv[1]
    # The prefix must exist before a link goes into it.
    prefix = subprocess.run([runner, "--prefix-only"], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
    dosdevices = os.path.join(prefix, "dosdevices")

    master, slave = os.openpty()
    # Raw from the start: no echo of the simulator's replies back into the relay, no line editing.
    tty.setraw(slave)
    number, link = take_com_link(dosdevices, os.ttyname(slave))
    relay = Relay(master)
    relay.thread.start()
    try:
        env = dict(os.environ, QUENNET_TEST_COM_PORT="COM%d" % number, QUENNET_TEST_SERIAL_RELAY=str(relay.port))
        status = subprocess.run(sys.argv[1:], env=env).returncode
    finally:
        relay.stop()
        os.unlink(link)
        os.close(slave)
        os.close(master)
    sys.exit(status)


if __name__ == "__main__":
    main()
