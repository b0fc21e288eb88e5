#!/usr/bin/python3
"""Runs a Windows test program under wine with COM ports that lead to its simulators.

Wine cannot make a pseudo-terminal, so this program holds them: for each of PORTS ports it
opens a pty, links the slave as a COM port of the wine prefix ($WINEPREFIX/dosdevices/comN,
free numbers from 10 up; COM1 is the machine's console under wine) and passes the bytes of the
master on, both ways, to a TCP connection on 127.0.0.1 that an in-process simulator of the test
program makes (Simulator::start_serial_relay). A new connection to a port replaces the one
before: every test starts a simulator of its own. Bytes from a port while no simulator is
connected to it are dropped, as a reader that is not there would drop them.

The test program finds the ports in QUENNET_TEST_SERIAL_PORTS: "COM10=PORT,COM11=PORT,...",
each COM name with the TCP port of its relay.

A port's pty starts raw. A test that needs the state an earlier user left a port in asks for
it before opening the port: it connects to 127.0.0.1 at QUENNET_TEST_SERIAL_CONTROL, sends
"COMn STATE\n" (a name of EARLIER_STATES) and waits for "ok\n" (or "error: ...\n").

usage: serial_relay.py WINE_RUNNER PROGRAM [ARGUMENT...]
Exit status: the program's.
"""
import os
import select
import socket
import subprocess
import sys
import termios
import tty

PORTS = 4
FIRST_COM = 10
LAST_COM = 255


def _cooked(fd):
    """What a terminal starts with: line editing, echo, CR/NL translation, XON/XOFF."""
    master, slave = os.openpty()
    try:
        termios.tcsetattr(fd, termios.TCSANOW, termios.tcgetattr(slave))
    finally:
        os.close(master)
        os.close(slave)


def _raw_with(iflag=0, cflag=0, speed=None):
    def apply(fd):
        tty.setraw(fd)
        attrs = termios.tcgetattr(fd)
        # setraw leaves these as they were: start each state from the same raw line.
        attrs[0] &= ~(termios.IXOFF | termios.IXANY | termios.PARMRK)
        attrs[0] |= iflag
        if cflag & termios.CSIZE:
            attrs[2] &= ~termios.CSIZE
        attrs[2] |= cflag
        if speed is not None:
            attrs[4] = attrs[5] = speed
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return apply


# The states a port may be left in by whoever used it before.
EARLIER_STATES = {
    "raw": _raw_with(),
    "xon-xoff": _raw_with(iflag=termios.IXON | termios.IXOFF),
    "7e2-9600": _raw_with(cflag=termios.CS7 | termios.PARENB | termios.CSTOPB, speed=termios.B9600),
    "cooked": _cooked,
    "parity-check": _raw_with(iflag=termios.INPCK | termios.PARMRK, cflag=termios.PARENB),
}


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


class RelayedPort:
    """One pty linked as COMn, and the listener its simulators connect to."""

    def __init__(self, dosdevices):
        self.master, self.slave = os.openpty()
        # Raw from the start: no echo of the replies back into the relay, no line editing.
        tty.setraw(self.slave)
        self.number, self.link = take_com_link(dosdevices, os.ttyname(self.slave))
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.current = None

    def announce(self):
        return "COM%d=%d" % (self.number, self.listener.getsockname()[1])

    def watched(self):
        return [self.master, self.listener] + ([self.current] if self.current else [])

    def drop_current(self):
        if self.current:
            self.current.close()
            self.current = None

    def serve(self, readable):
        # A new simulator connects before its test writes to the port: take it first, so the
        # test's bytes reach it and not the simulator of the test before.
        if self.listener in readable:
            self.drop_current()
            self.current, _ = self.listener.accept()
            self.current.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.master in readable:
            data = os.read(self.master, 4096)
            if self.current and data:
                try:
                    self.current.sendall(data)
                except OSError:
                    self.drop_current()
        if self.current and self.current in readable:
            try:
                data = self.current.recv(4096)
            except OSError:
                data = b""
            if data:
                os.write(self.master, data)
            else:
                self.drop_current()

    def close(self):
        self.drop_current()
        self.listener.close()
        os.unlink(self.link)
        os.close(self.slave)
        os.close(self.master)


class Control:
    """Sets a port's pty to an earlier state on a test's request, one request a connection."""

    def __init__(self, ports):
        self.ports = {"COM%d" % port.number: port for port in ports}
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)

    def port(self):
        return self.listener.getsockname()[1]

    def serve(self):
        connection, _ = self.listener.accept()
        with connection:
            connection.settimeout(5)
            request = b""
            try:
                while not request.endswith(b"\n"):
                    data = connection.recv(256)
                    if not data:
                        return
                    request += data
                name, state = request.decode().split()
                EARLIER_STATES[state](self.ports[name.upper()].slave)
                answer = "ok\n"
            except (OSError, ValueError, KeyError, termios.error) as error:
                answer = "error: %r\n" % (error,)
            try:
                connection.sendall(answer.encode())
            except OSError:
                pass

    def close(self):
        self.listener.close()


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    runner = sys.argv[1]
    # The prefix must exist before links go into it.
    prefix = subprocess.run([runner, "--prefix-only"], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()
    dosdevices = os.path.join(prefix, "dosdevices")

    ports = []
    control = None
    try:
        for _ in range(PORTS):
            ports.append(RelayedPort(dosdevices))
        control = Control(ports)
        env = dict(os.environ, QUENNET_TEST_SERIAL_PORTS=",".join(port.announce() for port in ports),
                   QUENNET_TEST_SERIAL_CONTROL=str(control.port()))
        program = subprocess.Popen(sys.argv[1:], env=env)
        # The program's end shows as its pidfd becoming readable.
        ended = os.pidfd_open(program.pid)
        while True:
            watched = [ended, control.listener] + [fd for port in ports for fd in port.watched()]
            readable, _, _ = select.select(watched, [], [])
            if ended in readable:
                break
            if control.listener in readable:
                control.serve()
            for port in ports:
                port.serve(readable)
        os.close(ended)
        status = program.wait()
    finally:
        if control:
            control.close()
        for port in ports:
            port.close()
    sys.exit(status)


if __name__ == "__main__":
    main()
