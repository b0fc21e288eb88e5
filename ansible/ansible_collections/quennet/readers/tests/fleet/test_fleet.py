# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""The collection driven by ansible-playbook against fleets of simulated readers on 127.0.0.1.

Needs, from the environment (scripts/test-ansible sets them):
  QUENNET_SIM              the quennet-sim program
  QUENNET_CLI              the quennet command line
  QUENNET_LIBRARY          the library file
  PYTHONPATH               with the quennet package on it
  ANSIBLE_COLLECTIONS_PATH with this collection on it
Every simulator traces the frames it receives; the tests read the trace to tell which frames
reached which reader, and read the readers' memory back through the quennet package.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re
import select
import subprocess
import time

import pytest

quennet = pytest.importorskip('quennet')

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYBOOKS = os.path.join(HERE, '..', '..', 'playbooks')
START_TIMEOUT_S = 10.0
# No run of ansible or ansible-playbook here comes near this: one that does hangs.
RUN_TIMEOUT_S = 600.0
READERS = 50
FORKS = 10
# Codes of the frames that change a reader: clock, tag mode, baud, reset, parameter write, RF
# power, frequency points, antenna, network block, output port, test mode, tag control/write.
WRITE_CODES = frozenset((0x10, 0x15, 0x20, 0x21, 0x23, 0x25, 0x27, 0x29, 0x2C, 0x2D, 0x2F, 0x92, 0x94))
RECAP = re.compile(r'^(\S+)\s+: ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)', re.M)


class Fleet(object):
    """One quennet-sim --readers N process; its trace goes to a file read back by offset."""

    def __init__(self, folder, count, *args):
        if not os.path.isdir(folder):
            os.makedirs(folder)
        self.trace_path = os.path.join(folder, 'trace.txt')
        self._trace = open(self.trace_path, 'wb')
        self._read_upto = 0
        self._process = subprocess.Popen(
            [os.environ['QUENNET_SIM'], '--tcp', '--readers', str(count), '--trace'] + list(args),
            stdout=subprocess.PIPE, stderr=self._trace, bufsize=0)
        self.ports = []
        deadline = time.monotonic() + START_TIMEOUT_S
        while len(self.ports) < count:
            ready, _, _ = select.select([self._process.stdout], [], [], max(0.0, deadline - time.monotonic()))
            line = self._process.stdout.readline().decode() if ready else ''
            if not line:
                self.stop()
                raise RuntimeError('quennet-sim did not start')
            self.ports.append(int(line.strip().rsplit(':', 1)[1]))
        self.names = ['reader-%02d' % at for at in range(count)]
        self.readers = dict((name, 'tcp:127.0.0.1:%d' % port) for name, port in zip(self.names, self.ports))

    def received(self):
        """The frames received since the last call: {port: [frame, ...]}."""
        with open(self.trace_path, 'rb') as trace:
            trace.seek(self._read_upto)
            text = trace.read()
        self._read_upto += len(text)
        frames = {}
        for line in text.decode().splitlines():
            port, direction, data = line.split(' ', 2)
            if direction == 'rx':
                frames.setdefault(int(port), []).append(bytes.fromhex(data.replace(' ', '')))
        return frames

    def writes(self):
        return dict((port, [f for f in frames if f[3] in WRITE_CODES])
                    for port, frames in self.received().items()
                    if any(f[3] in WRITE_CODES for f in frames))

    def stop(self):
        self._process.terminate()
        self._process.wait(timeout=START_TIMEOUT_S)
        self._process.stdout.close()
        self._trace.close()


class Run(object):
    """What one ansible-playbook (or ansible) run left: its output, the recap by host and
    the last result of every host (the tree callback's files)."""

    def __init__(self, process, tree, seconds):
        self.output = process.stdout + process.stderr
        self.status = process.returncode
        self.seconds = seconds
        self.recap = dict((m.group(1), dict(ok=int(m.group(2)), changed=int(m.group(3)), failed=int(m.group(5))))
                          for m in RECAP.finditer(process.stdout))
        self.results = {}
        for host in os.listdir(tree):
            with open(os.path.join(tree, host)) as result:
                self.results[host] = json.load(result)

    def hosts(self, **counts):
        return sorted(host for host, recap in self.recap.items()
                      if all(recap[key] == value for key, value in counts.items()))


def ansible(tmp_path, args, env_changes=None):
    tree = tmp_path / ('tree-%d' % time.monotonic_ns())
    env = dict(os.environ, ANSIBLE_CALLBACKS_ENABLED='ansible.builtin.tree', ANSIBLE_CALLBACK_TREE_DIR=str(tree),
               ANSIBLE_LOAD_CALLBACK_PLUGINS='1',
               ANSIBLE_INVENTORY_ENABLED='quennet.readers.csv,auto,yaml,ini', ANSIBLE_FORKS=str(FORKS),
               ANSIBLE_NOCOLOR='1', ANSIBLE_RETRY_FILES_ENABLED='0', ANSIBLE_LOCALHOST_WARNING='0')
    for key, value in (env_changes or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    tree.mkdir()
    start = time.monotonic()
    process = subprocess.run(args, env=env, capture_output=True, text=True, check=False, timeout=RUN_TIMEOUT_S)
    return Run(process, str(tree), time.monotonic() - start)


def playbook(tmp_path, inventory, name, *args, **kwargs):
    return ansible(tmp_path, ['ansible-playbook', '-i', inventory, os.path.join(PLAYBOOKS, name)] + list(args),
                   **kwargs)


def memory(reader):
    with quennet.connect(reader) as link:
        settings = link.settings()
    return str(settings.destination_ip), settings.destination_port


@pytest.fixture(scope='module')
def folder(tmp_path_factory):
    return tmp_path_factory.mktemp('fleet')


@pytest.fixture(scope='module')
def fleet(folder):
    simulator = Fleet(str(folder), READERS)
    yield simulator
    simulator.stop()


@pytest.fixture(scope='module')
def inventory(fleet, folder):
    """The fleet as the command line's CSV: each reader with its own destination port."""
    path = folder / 'site_a.csv'
    lines = ['# site A, simulated', 'name,reader,addr,dest-port']
    lines += ['%s,%s,,%d' % (name, fleet.readers[name], 5000 + at) for at, name in enumerate(fleet.names)]
    path.write_text('\n'.join(lines) + '\n')
    return str(path)


def test_the_first_run_changes_every_reader_and_the_second_none(fleet, inventory, tmp_path):
    fleet.received()
    first = playbook(tmp_path, inventory, 'set_destination.yml', '-e', 'dest_ip=127.0.0.2')
    assert first.status == 0, first.output
    assert first.hosts(changed=1, failed=0) == sorted(fleet.names)
    for at, name in enumerate(fleet.names):
        assert memory(fleet.readers[name]) == ('127.0.0.2', 5000 + at)
        assert first.results[name]['settings']['dest_port'] == 5000 + at
    # Only the destination was written, nothing else.
    assert all(frame[3] == 0x23 and 182 <= frame[4] <= 187 for frames in fleet.writes().values() for frame in frames)

    fleet.received()
    second = playbook(tmp_path, inventory, 'set_destination.yml', '-e', 'dest_ip=127.0.0.2')
    assert second.status == 0, second.output
    assert second.hosts(changed=0, failed=0, ok=1) == sorted(fleet.names)
    assert fleet.writes() == {}


def test_check_mode_with_diff_reports_the_changes_and_writes_nothing(fleet, inventory, tmp_path):
    before = dict((name, memory(fleet.readers[name])) for name in fleet.names)
    fleet.received()
    run = playbook(tmp_path, inventory, 'set_destination.yml', '-e', 'dest_ip=127.0.0.3', '--check', '--diff')
    assert run.status == 0, run.output
    assert run.hosts(changed=1, failed=0) == sorted(fleet.names)
    received = fleet.received()
    assert sorted(received) == sorted(fleet.ports)
    assert [frame for frames in received.values() for frame in frames if frame[3] in WRITE_CODES] == []
    assert run.output.count('-    "dest_ip": "%s"' % before[fleet.names[0]][0]) == READERS
    assert run.output.count('+    "dest_ip": "127.0.0.3"') == READERS
    assert dict((name, memory(fleet.readers[name])) for name in fleet.names) == before


def test_limit_reaches_only_the_readers_named(fleet, inventory, tmp_path):
    chosen = [fleet.names[3], fleet.names[7]]
    fleet.received()
    run = playbook(tmp_path, inventory, 'set_destination.yml', '-e', 'dest_ip=127.0.0.4', '--limit', ','.join(chosen))
    assert run.status == 0, run.output
    assert sorted(run.recap) == sorted(chosen)
    assert run.hosts(changed=1) == sorted(chosen)
    assert sorted(fleet.received()) == sorted(fleet.ports[fleet.names.index(name)] for name in chosen)
    assert memory(fleet.readers[chosen[0]])[0] == '127.0.0.4'
    assert memory(fleet.readers[fleet.names[4]])[0] == '127.0.0.2'


def test_reader_info_facts_equal_the_command_line_settings(fleet, inventory, tmp_path):
    chosen = fleet.names[:5]
    run = playbook(tmp_path, inventory, 'read_settings.yml', '--limit', ','.join(chosen))
    assert run.status == 0, run.output
    assert run.hosts(changed=0, ok=1) == sorted(chosen)
    for name in chosen:
        printed = subprocess.run([os.environ['QUENNET_CLI'], '--reader', fleet.readers[name], '--json', 'settings', 'get'],
                                 capture_output=True, text=True, check=True).stdout
        facts = run.results[name]['ansible_facts']['quennet_reader']
        assert facts['settings'] == json.loads(printed)['values']
        assert run.results[name]['settings'] == facts['settings']
        assert facts['version'] == '1.2'


def test_rf_settings_change_once_and_read_back(fleet, inventory, tmp_path):
    name = fleet.names[9]
    values = '{"power": [20, 21, 22, 23], "frequency_points": [7], "sensitivity": 12, "readers": "%s"}' % name
    first = playbook(tmp_path, inventory, 'set_rf.yml', '-e', values)
    second = playbook(tmp_path, inventory, 'set_rf.yml', '-e', values)
    assert (first.status, second.status) == (0, 0), first.output + second.output
    assert first.recap[name]['changed'] == 1 and second.recap[name]['changed'] == 0
    with quennet.connect(fleet.readers[name]) as link:
        assert (link.rf_power(), link.frequency_points().points, link.sensitivity()) == (bytes((20, 21, 22, 23)), (7,), 12)
    assert second.results[name]['rf'] == dict(power=[20, 21, 22, 23], frequency_points=[7], sensitivity=12)


def adhoc(tmp_path, module, args, env_changes=None, check=False):
    return ansible(tmp_path, ['ansible', 'localhost', '-m', 'quennet.readers.' + module, '-a', args]
                   + (['--check'] if check else []), env_changes=env_changes)


def test_reset_is_always_changed_and_sends_nothing_in_check_mode(fleet, tmp_path):
    reader, port = fleet.readers[fleet.names[11]], fleet.ports[11]
    fleet.received()
    checked = adhoc(tmp_path, 'reader_reset', 'reader=' + reader, check=True)
    assert checked.status == 0 and checked.results['localhost']['changed'], checked.output
    assert fleet.received() == {}
    done = adhoc(tmp_path, 'reader_reset', 'reader=' + reader)
    assert done.status == 0 and done.results['localhost']['changed'], done.output
    assert [frame[3] for frame in fleet.received()[port]] == [0x21]


# (module arguments, environment changes, words of the failure); nothing may reach the reader.
REFUSALS = [
    ('dest_port=70000', {}, 'dest_port: "70000" is out of range (0..65535)'),
    ('dest_ip=127.0.0.300', {}, 'dest_ip: "127.0.0.300" is not an IPv4 address'),
    ('dest_ip=127.0.0.5 address=300', {}, 'address: "300" is out of range (0..255)'),
    ('mac=02:51-4E:00:00:05', {}, 'mac: "02:51-4E:00:00:05" mixes separators'),
    ('dest_ip=127.0.0.5', {'QUENNET_LIBRARY': '/nonexistent/libquennet.so.1'},
     'install the Debian package libquennet1'),
    ('dest_ip=127.0.0.5', {'PYTHONPATH': None}, 'install the Debian package python3-quennet'),
]


@pytest.mark.parametrize('args, env_changes, words', REFUSALS)
def test_a_task_that_cannot_run_fails_before_anything_is_sent(fleet, tmp_path, args, env_changes, words):
    if env_changes.get('PYTHONPATH', '') is None and subprocess.run(
            ['/usr/bin/python3', '-c', 'import quennet'], env={}, capture_output=True, check=False).returncode == 0:
        pytest.skip('this machine has the quennet package installed for its python3')
    fleet.received()
    run = adhoc(tmp_path, 'reader_settings', 'reader=%s %s' % (fleet.readers[fleet.names[12]], args), env_changes)
    assert run.status != 0
    assert words in run.results['localhost']['msg']
    assert fleet.received() == {}


# The settings check on the settings as they will stand: the simulated readers are at
# 192.168.1.200/24, so a gateway given alone is checked against that subnet. (reader, module
# arguments, whether the task fails, the finding's words, whether the block is written)
OUTSIDE = 'The gateway 10.0.0.2 is outside the subnet of 192.168.1.200 with mask 255.255.255.0'
STANDING = [
    (20, 'gateway=10.0.0.2 strict=true', True, OUTSIDE, False),
    (21, 'gateway=10.0.0.2', False, OUTSIDE, True),
    (22, 'gateway=192.168.1.254 strict=true', False, None, True),
]


@pytest.mark.parametrize('at, args, refused, words, written', STANDING)
def test_the_settings_check_sees_the_settings_as_they_will_stand(fleet, tmp_path, at, args, refused, words, written):
    fleet.received()
    run = adhoc(tmp_path, 'reader_settings', 'reader=%s %s' % (fleet.readers[fleet.names[at]], args))
    result = run.results['localhost']
    assert (run.status != 0) == refused, run.output
    writes = fleet.writes().get(fleet.ports[at], [])
    assert [frame[3] for frame in writes] == ([0x2C] if written else [])
    warnings = result.get('warnings', [])
    if refused:
        assert words in result['msg'] and 'nothing was written' in result['msg']
        assert [finding.endswith('(gateway_outside_subnet)') for finding in result['findings']] == [True]
    elif words:
        assert [warning for warning in warnings if words in warning and 'gateway_outside_subnet' in warning], run.output
    else:
        assert not warnings, run.output


def test_silent_readers_fail_naming_reader_and_step_while_the_others_succeed(folder, tmp_path):
    silent_fleet = Fleet(str(folder / 'silent'), READERS, '--fault-every', '10', '--fault', 'all:silent')
    try:
        path = folder / 'silent.csv'
        path.write_text(''.join('%s,%s\n' % (name, silent_fleet.readers[name]) for name in silent_fleet.names))
        run = playbook(tmp_path, str(path), 'set_destination.yml', '-e', 'dest_ip=127.0.0.6 dest_port=7000')
        received = silent_fleet.received()
    finally:
        silent_fleet.stop()
    failed = run.hosts(failed=1)
    assert len(failed) == 5, run.output
    assert run.hosts(changed=1, failed=0) == sorted(set(silent_fleet.names) - set(failed))
    for name in failed:
        result = run.results[name]
        reader = silent_fleet.readers[name]
        assert result['msg'].startswith('%s: MAC read failed: ' % reader), result['msg']
        assert result['failed_step'] == 'MAC read' and result['result_code'] == 201
        # One frame, its 2 s wait, and the task gave up: no retries piling up the time.
        assert len(received[silent_fleet.ports[silent_fleet.names.index(name)]]) == 1
    assert run.status == 2


def test_a_yaml_configuration_names_the_site_group_and_composes_variables(tmp_path):
    (tmp_path / 'site_a.csv').write_text('name,reader,addr,dest-port\nr1,tcp:127.0.0.1:5000,3,5000\nr2,tcp:127.0.0.1:5001,,\n')
    config = tmp_path / 'north.quennet.yml'
    config.write_text('plugin: quennet.readers.csv\npath: site_a.csv\ngroup: north\n'
                      'compose:\n  quennet_jump_host: "\'jump-n\'"\n')
    env = dict(os.environ, ANSIBLE_INVENTORY_ENABLED='quennet.readers.csv,auto')
    listed = json.loads(subprocess.run(['ansible-inventory', '-i', str(config), '--list'], env=env,
                                       capture_output=True, text=True, check=True).stdout)
    assert sorted(listed['north']['hosts']) == sorted(listed['quennet_readers']['hosts']) == ['r1', 'r2']
    assert listed['_meta']['hostvars']['r1'] == dict(reader='tcp:127.0.0.1:5000', address=3, dest_port=5000,
                                                     quennet_jump_host='jump-n')
    assert listed['_meta']['hostvars']['r2'] == dict(reader='tcp:127.0.0.1:5001', address=255, quennet_jump_host='jump-n')


def test_a_spreadsheets_csv_serves_the_playbook_and_the_command_line_alike(fleet, folder, tmp_path):
    """A CSV saved by a spreadsheet (byte-order mark, CR LF, quoted names with commas) gives
    the play every reader, and -e wins over the dest-port cells as --dest-port does in fleet."""
    chosen = fleet.names[20:23]
    path = folder / 'site_b.csv'
    rows = ['\ufeffname,reader,dest-port']
    rows += ['"Dock %d, north",%s,%d' % (at, fleet.readers[name], 6000 + at) for at, name in enumerate(chosen)]
    path.write_bytes(('\r\n'.join(rows) + '\r\n').encode('utf-8'))
    docks = ['Dock %d, north' % at for at in range(len(chosen))]

    run = playbook(tmp_path, str(path), 'set_destination.yml', '-e', 'dest_port=4001')
    assert run.status == 0, run.output
    assert sorted(run.results) == sorted(docks)
    assert not any(result.get('failed') for result in run.results.values()), run.output
    assert [memory(fleet.readers[name])[1] for name in chosen] == [4001] * len(chosen)

    # The cells where the run gives no value; then the command line on the same file, its
    # option over the cells too, and its read commands taking the file as it stands.
    cells = playbook(tmp_path, str(path), 'set_destination.yml')
    assert cells.status == 0, cells.output
    assert [memory(fleet.readers[name])[1] for name in chosen] == [6000 + at for at in range(len(chosen))]
    cli = os.environ['QUENNET_CLI']
    fleet_set = subprocess.run([cli, 'fleet', '--inventory', str(path), '--json', 'settings', 'set', '--dest-port', '4001'],
                               capture_output=True, text=True, check=False)
    assert fleet_set.returncode == 0, fleet_set.stderr
    assert [memory(fleet.readers[name])[1] for name in chosen] == [4001] * len(chosen)
    fleet_get = subprocess.run([cli, 'fleet', '--inventory', str(path), '--json', 'settings', 'get'],
                               capture_output=True, text=True, check=False)
    assert fleet_get.returncode == 0, fleet_get.stderr
    assert sorted(json.loads(line)['name'] for line in fleet_get.stdout.splitlines()[:-1]) == sorted(docks)
