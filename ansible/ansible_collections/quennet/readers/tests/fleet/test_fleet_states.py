# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""The modules against readers in the states of the states list, in one play: a host per state,
each driven with one of the four modules, and one reader that works. Each broken host fails on
its own with the reader and the failed step in its message, the working one goes through every
module, and the play ends within its bound.

Needs what test_fleet.py needs, and QUENNET_STATES: the states list, tests/data/entry_states.json
of the sources (scripts/test-ansible sets it).
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import fcntl
import json
import os
import select
import socket
import subprocess
import threading
import time

from test_fleet import START_TIMEOUT_S, ansible

HERE = os.path.dirname(os.path.abspath(__file__))
# The longest reader costs 2.7 s (a silent one over TCP) per task; the play's own start and
# four tasks over every host come on top, on a loaded machine.
PLAY_BOUND_S = 90.0
# A far end of this test waits for its task that long; the play's start alone may take seconds.
FAR_END_WAIT_S = PLAY_BOUND_S
# Reader 7's reply to a version request (version 9.9), for a task that asks reader 5.
OTHER_READERS_VERSION_REPLY = '0B0704000909D8'
BABBLE = b'\x55\xaa' * 2048

# The states no host here can be put in, each with the reason.
NOT_BUILDABLE = {
    'port_gone_before_request': 'a task opens its port and sends at once, in a process of its own: nothing outside '
                                'it can take the port away between the two (Python\'s Reader is held against it)',
    'output_unwritable': 'the modules print nothing: their result goes to ansible-playbook as JSON, and what '
                         'ansible-playbook prints is ansible-core\'s',
}


class Sim(object):
    """One quennet-sim with its TCP and pty front ends."""

    def __init__(self, *args):
        self._process = subprocess.Popen([os.environ['QUENNET_SIM'], '--tcp', '--pty'] + list(args),
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        fronts = {}
        deadline = time.monotonic() + START_TIMEOUT_S
        while len(fronts) < 2:
            ready, _, _ = select.select([self._process.stdout], [], [], max(0.0, deadline - time.monotonic()))
            line = self._process.stdout.readline().decode() if ready else ''
            if not line:
                self.stop()
                raise RuntimeError('quennet-sim did not start')
            kind, where = line.split()
            fronts[kind] = where
        self.names = dict(tcp='tcp:' + fronts['tcp'], serial='serial:' + fronts['pty'])

    def stop(self):
        self._process.terminate()
        self._process.wait(timeout=START_TIMEOUT_S)
        self._process.stdout.close()


class FarEnd(object):
    """A thread of this test playing the reader's end of a pty master or of a TCP connection
    it accepts; it ends when the other end goes, or at stop()."""

    def __init__(self, work, fd=-1, listener=None):
        self._stop_r, self._stop_w = os.pipe()
        self._work = work
        self._fd = fd
        self._listener = listener
        self._thread = threading.Thread(target=self._run)
        self._thread.daemon = True
        self._thread.start()

    def ready(self, fd, writing=False):
        readable, writable, _ = select.select([self._stop_r] + ([] if writing else [fd]), [fd] if writing else [], [],
                                              FAR_END_WAIT_S)
        return self._stop_r not in readable and bool(readable or writable)

    def _run(self):
        if self._listener is None:
            self._work(self, self._fd)
        elif self.ready(self._listener.fileno()):
            connection, _ = self._listener.accept()
            with connection:
                self._work(self, connection.fileno())

    def stop(self):
        os.write(self._stop_w, b'x')
        self._thread.join(FAR_END_WAIT_S)
        os.close(self._stop_r)
        os.close(self._stop_w)


def babble(end, fd):
    os.set_blocking(fd, False)
    while end.ready(fd, writing=True):
        try:
            os.write(fd, BABBLE)
        except BlockingIOError:
            continue
        except OSError:
            return


class Readers(object):
    """The readers of the play, started and stopped together."""

    def __init__(self, folder):
        self.folder = folder
        self._stops = []

    def later(self, stop):
        self._stops.append(stop)

    def sim(self, link, *args):
        simulator = Sim(*args)
        self.later(simulator.stop)
        return simulator.names[link]

    def pty(self):
        pty = Pty()
        self.later(pty.close)
        return pty

    def listener(self, backlog):
        listening = socket.socket()
        self.later(listening.close)
        listening.bind(('127.0.0.1', 0))
        listening.listen(backlog)
        return listening, 'tcp:127.0.0.1:%d' % listening.getsockname()[1]

    def stop(self):
        for stop in reversed(self._stops):
            stop()


class Pty(object):
    """A pseudo-terminal: its master, its slave and the slave as a reader name."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.name = 'serial:' + os.ttyname(self.slave)

    def close(self):
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)
        self.master = self.slave = -1


# -- one reader per state ---------------------------------------------------------------------

def absent(readers):
    return 'serial:%s' % readers.folder.joinpath('ttyQN0')


def no_terminal(readers):
    return 'serial:/dev/null'


def busy(readers):
    pty = readers.pty()
    held = os.open(os.ttyname(pty.slave), os.O_RDWR | os.O_NOCTTY)
    readers.later(lambda: os.close(held))
    fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # as another program holding the port
    return pty.name


def gone_mid_reply(readers):
    pty = readers.pty()

    def hang_up(end, fd):
        if end.ready(fd):
            os.read(fd, 512)
            os.write(fd, bytes((0x0B, 0xFF, 0x04)))  # a reply's header, then the far end goes
        pty.close()

    readers.later(FarEnd(hang_up, fd=pty.master).stop)
    return pty.name


def babbling(readers):
    listening, name = readers.listener(1)
    readers.later(FarEnd(babble, listener=listening).stop)
    return name


def never_accepts(readers):
    return readers.listener(1)[1]


def refused(readers):
    holder = socket.socket()
    readers.later(holder.close)
    holder.bind(('127.0.0.1', 0))  # bound, never listening
    return 'tcp:127.0.0.1:%d' % holder.getsockname()[1]


# state, host, module, the reader's fixture, address, the failed step, its result codes
HOSTS = [
    ('port_absent', 'absent', 'info', absent, 255, 'opening the link', (-3,)),
    ('not_a_terminal', 'no-terminal', 'settings', no_terminal, 255, 'opening the link', (-4,)),
    ('port_busy', 'busy', 'rf', busy, 255, 'opening the link', (-3,)),
    ('port_gone_mid_reply', 'gone-mid-reply', 'info', gone_mid_reply, 255, 'version read', (201,)),
    ('silent', 'silent', 'reset', lambda r: r.sim('tcp', '--fault', 'all:silent'), 255, 'reset', (201,)),
    ('babbling', 'babbling', 'info', babbling, 255, 'version read', (301,)),
    ('late', 'late', 'settings', lambda r: r.sim('tcp', '--fault', 'all:delay=2500ms'), 255, 'MAC read', (201,)),
    ('other_speed', 'other-speed', 'rf', lambda r: r.sim('serial', '--baud', '57600'), 255, 'sensitivity read', (301,)),
    ('other_address', 'other-address', 'info', lambda r: r.sim('serial', '--fault', '0x22:reply=' + OTHER_READERS_VERSION_REPLY),
     5, 'version read', (201,)),
    ('tcp_refused', 'refused', 'reset', refused, 255, 'opening the link', (-2,)),
    ('never_accepts', 'never-accepts', 'settings', never_accepts, 255, 'MAC read', (201,)),
    ('closed_mid_reply', 'closed-mid-reply', 'rf', lambda r: r.sim('tcp', '--fault', 'all:close-after=3'), 255,
     'sensitivity read', (201,)),
]


def test_every_state_has_a_host_or_a_reason():
    with open(os.environ['QUENNET_STATES']) as states:
        ids = [state['id'] for state in json.load(states)['states']]
    with_hosts = set(host[0] for host in HOSTS)
    assert sorted(with_hosts | set(NOT_BUILDABLE)) == sorted(ids)
    assert not with_hosts & set(NOT_BUILDABLE)


def test_each_broken_reader_fails_on_its_own_and_the_working_one_goes_through(tmp_path):
    readers = Readers(tmp_path)
    try:
        inventory = dict(good=dict(reader=readers.sim('tcp'), address=255, quennet_module='all'))
        for _, host, module, fixture, address, _, _ in HOSTS:
            inventory[host] = dict(reader=fixture(readers), address=address, quennet_module=module)
        path = tmp_path / 'states.yml'
        path.write_text(json.dumps(dict(all=dict(hosts=inventory))))
        run = ansible(tmp_path, ['ansible-playbook', '-i', str(path), os.path.join(HERE, 'states.yml')],
                      dict(ANSIBLE_FORKS=str(len(inventory))))
    finally:
        readers.stop()
    assert run.status == 2, run.output
    assert run.seconds < PLAY_BOUND_S
    assert sorted(run.recap) == sorted(inventory)
    assert run.recap['good'] == dict(ok=4, changed=3, failed=0), run.output
    assert run.results['good']['changed']  # the reset, the last task
    wrong = []
    for _, host, _, _, address, step, codes in HOSTS:
        result = run.results[host]
        tried = inventory[host]['reader'] + ('' if address == 255 else ' address %d' % address)
        if run.recap[host] != dict(ok=0, changed=0, failed=1):
            wrong.append('%s: recap %s' % (host, run.recap[host]))
        elif not result['msg'].startswith('%s: %s failed: ' % (tried, step)) or result['result_code'] not in codes:
            wrong.append('%s: %s (result %s)' % (host, result['msg'], result.get('result_code')))
    assert not wrong, '\n'.join(wrong)
