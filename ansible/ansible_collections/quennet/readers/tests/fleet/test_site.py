# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""site_settings and site_info: a site's readers in one task, against simulated readers on
127.0.0.1 (the environment of test_fleet.py)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import subprocess

import pytest

from test_fleet import WRITE_CODES, Fleet, ansible, memory

quennet = pytest.importorskip('quennet')

READERS = 20


@pytest.fixture(scope='module')
def site(tmp_path_factory):
    folder = tmp_path_factory.mktemp('site')
    simulator = Fleet(str(folder), READERS)
    yield simulator
    simulator.stop()


def spreadsheet_csv(path, fleet, rows):
    """The site's inventory as a spreadsheet saves it: a byte-order mark, CR LF, quoted names."""
    lines = ['name,reader,addr,dest-port']
    lines += ['"%s, north",%s,,%s' % (name, fleet.readers[name], port) for name, port in rows]
    path.write_bytes(b'\xef\xbb\xbf' + '\r\n'.join(lines).encode() + b'\r\n')
    return str(path)


def task(tmp_path, module, args, check=False, diff=False):
    return ansible(tmp_path, ['ansible', 'localhost', '-m', 'quennet.readers.' + module, '-a', json.dumps(args)]
                   + (['--check'] if check else []) + (['--diff'] if diff else []))


def test_one_task_converges_every_reader_its_cells_beaten_by_the_task(site, tmp_path):
    inventory = spreadsheet_csv(tmp_path / 'site_a.csv', site, [(name, 6000 + at) for at, name in enumerate(site.names)])
    first = task(tmp_path, 'site_settings', dict(inventory=[inventory], dest_ip='127.0.0.12', jobs=8))
    result = first.results['localhost']
    assert first.status == 0, first.output
    assert result['changed'] and sorted(result['readers']) == sorted('%s, north' % name for name in site.names)
    for at, name in enumerate(site.names):
        assert memory(site.readers[name]) == ('127.0.0.12', 6000 + at)
        assert result['readers']['%s, north' % name]['settings']['dest_port'] == 6000 + at

    site.received()
    again = task(tmp_path, 'site_settings', dict(inventory=[inventory], dest_ip='127.0.0.12'))
    assert again.status == 0 and not again.results['localhost']['changed'], again.output
    assert site.writes() == {}

    # A value given to the task beats every reader's cell.
    beaten = task(tmp_path, 'site_settings', dict(inventory=[inventory], dest_port=7100))
    assert beaten.status == 0, beaten.output
    assert set(memory(site.readers[name]) for name in site.names) == {('127.0.0.12', 7100)}


def test_check_mode_reads_every_reader_writes_none_and_shows_each_diff(site, tmp_path):
    readers = [dict(name=name, reader=site.readers[name], dest_port=6500) for name in site.names[:5]]
    before = dict((name, memory(site.readers[name])) for name in site.names[:5])
    site.received()
    run = task(tmp_path, 'site_settings', dict(readers=readers, dest_ip='127.0.0.13'), check=True, diff=True)
    assert run.status == 0 and run.results['localhost']['changed'], run.output
    received = site.received()
    assert sorted(received) == sorted(site.ports[:5])
    assert [frame for frames in received.values() for frame in frames if frame[3] in WRITE_CODES] == []
    assert run.output.count('+    "dest_ip": "127.0.0.13"') == 5
    assert dict((name, memory(site.readers[name])) for name in site.names[:5]) == before


def test_silent_readers_fail_alone_and_the_task_lists_them(tmp_path):
    fleet = Fleet(str(tmp_path / 'silent'), READERS, '--fault-every', '10', '--fault', 'all:silent')
    try:
        readers = [dict(name=name, reader=fleet.readers[name]) for name in fleet.names]
        run = task(tmp_path, 'site_settings', dict(readers=readers, dest_ip='127.0.0.14', jobs=READERS))
    finally:
        fleet.stop()
    result = run.results['localhost']
    assert run.status != 0, run.output
    failed = sorted(result['failed_readers'])
    assert len(failed) == 2
    assert result['msg'].startswith('2 of %d readers failed: ' % READERS)
    for name in failed:
        assert result['readers'][name]['failed_step'] == 'MAC read' and result['readers'][name]['result_code'] == 201
        assert fleet.readers[name] + ': MAC read failed' in result['msg']
    converged = [name for name in fleet.names if name not in failed]
    assert all(result['readers'][name]['changed'] and not result['readers'][name]['failed'] for name in converged)
    assert result['changed']


def test_site_info_over_the_inventory_groups_hostvars_equals_the_command_line(site, tmp_path):
    inventory = spreadsheet_csv(tmp_path / 'site_b.csv', site, [(name, '') for name in site.names[:4]])
    playbook = tmp_path / 'info.yml'
    playbook.write_text(
        '- hosts: localhost\n  gather_facts: false\n  tasks:\n'
        '    - quennet.readers.site_info:\n'
        "        readers: \"{{ groups['site_b'] | map('extract', hostvars) | list }}\"\n"
        '      register: info\n'
        '    - ansible.builtin.copy:\n'
        '        content: "{{ info | to_json }}"\n'
        '        dest: %s\n' % (tmp_path / 'info.json'))
    run = ansible(tmp_path, ['ansible-playbook', '-i', inventory, str(playbook)])
    assert run.status == 0, run.output
    readers = json.loads((tmp_path / 'info.json').read_text())['readers']
    assert sorted(readers) == sorted('%s, north' % name for name in site.names[:4])
    for name in site.names[:4]:
        printed = subprocess.run([os.environ['QUENNET_CLI'], '--reader', site.readers[name], '--json', 'settings', 'get'],
                                 capture_output=True, text=True, check=True).stdout
        assert readers['%s, north' % name]['settings'] == json.loads(printed)['values']
        assert readers['%s, north' % name]['version'] == '1.2'


# (task arguments, words of the failure): nothing may reach any reader.
REFUSALS = [
    (dict(readers=[dict(name='a', reader='tcp:127.0.0.1:1', dest_port=70000)]),
     'readers[0] (a): dest_port: "70000" is out of range (0..65535)'),
    (dict(readers=[dict(name='a', reader='tcp:127.0.0.300')]), 'readers[0] (a): reader "tcp:127.0.0.300": '),
    (dict(readers=[dict(name='a', reader='tcp:127.0.0.1:1'), dict(name='a', reader='tcp:127.0.0.1:2')]),
     "reader 'a' is named twice"),
    (dict(readers=[dict(name='a', reader='tcp:127.0.0.1:1')], jobs=0), 'jobs: "0" is out of range (1..1024)'),
]


@pytest.mark.parametrize('args, words', REFUSALS)
def test_a_value_not_well_formed_fails_the_task_before_anything_is_sent(site, tmp_path, args, words):
    args = dict(args)
    args['readers'] = args['readers'] + [dict(name='live', reader=site.readers[site.names[0]])]
    site.received()
    run = task(tmp_path, 'site_settings', dict(args, dest_ip=args.get('dest_ip', '127.0.0.15')))
    assert run.status != 0
    assert words in run.results['localhost']['msg'], run.results['localhost']['msg']
    assert site.received() == {}


def test_the_check_warns_per_reader_and_strict_refuses_with_nothing_written(site, tmp_path):
    # The simulated readers stand at 192.168.1.200/24: a gateway of 10.0.0.2 cannot be reached.
    readers = [dict(name=name, reader=site.readers[name]) for name in site.names[:3]]
    site.received()
    refused = task(tmp_path, 'site_settings', dict(readers=readers, gateway='10.0.0.2', strict=True))
    result = refused.results['localhost']
    assert refused.status != 0 and sorted(result['failed_readers']) == sorted(site.names[:3]), refused.output
    assert all('gateway_outside_subnet' in ' '.join(result['readers'][name]['findings']) for name in site.names[:3])
    assert site.writes() == {}

    warned = task(tmp_path, 'site_settings', dict(readers=readers[:1], gateway='10.0.0.2'), check=True)
    assert warned.status == 0, warned.output
    assert any(warning.startswith('%s: ' % site.names[0]) and 'gateway_outside_subnet' in warning
               for warning in warned.results['localhost']['warnings'])
    assert site.writes() == {}
