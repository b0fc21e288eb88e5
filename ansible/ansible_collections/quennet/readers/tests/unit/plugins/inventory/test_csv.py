# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""The CSV inventory through the plugin as Ansible runs it: every case of the grammar the
command line and the quennet package share (tests/data/inventory_cases.json) gives the same
hosts, or the same refusal, and the host variables the playbooks use."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import io
import json
import os

import pytest

from ansible.errors import AnsibleParserError
from ansible.inventory.data import InventoryData
from ansible.parsing.dataloader import DataLoader
from ansible.plugins.loader import inventory_loader
from ansible_collections.quennet.readers.plugins.inventory.csv import group_of_file
from quennet.names import parse_name

SOURCE_TREE = os.path.abspath(os.path.join(os.path.dirname(__file__), *(['..'] * 8)))
with io.open(os.path.join(SOURCE_TREE, 'tests', 'data', 'inventory_cases.json'), encoding='utf-8') as table:
    CASES = json.load(table)['cases']


SETTINGS_KEYS = ('mac', 'ip', 'mask', 'gateway', 'value16', 'dest_ip', 'dest_port')


def read(tmp_path, text, name='site_a.csv'):
    """The inventory the plugin makes of a CSV file holding *text* (UTF-8, as a spreadsheet
    saves it)."""
    path = tmp_path / name
    path.write_bytes(text.encode('utf-8'))
    plugin = inventory_loader.get('quennet.readers.csv')
    assert plugin.verify_file(str(path))
    inventory = InventoryData()
    plugin.parse(inventory, DataLoader(), str(path), cache=False)
    return inventory, str(path)


@pytest.mark.parametrize('case', [case for case in CASES if case.get('default_addr') is None],
                         ids=lambda case: case['name'])
def test_every_case_of_the_shared_grammar(tmp_path, case):
    if 'error' in case:
        with pytest.raises(AnsibleParserError) as refusal:
            read(tmp_path, case['text'])
        assert str(refusal.value).startswith('%s: %s' % (tmp_path / 'site_a.csv', case['error']))
        return
    inventory, path = read(tmp_path, case['text'])
    readers = [inventory.get_host(reader['name']) for reader in case['readers']]
    assert sorted(host.name for host in inventory.groups['quennet_readers'].get_hosts()) == sorted(
        reader['name'] for reader in case['readers'])
    for host, reader in zip(readers, case['readers']):
        variables = host.get_vars()
        assert parse_name(variables['reader']).text == reader['link']
        assert variables['address'] == reader['addr']
        settings = dict((key, value) for key, value in variables.items() if key in SETTINGS_KEYS)
        assert settings == reader['settings']
        assert host in inventory.groups['site_a'].get_hosts()


def test_host_variables_are_the_cells_under_the_modules_option_names(tmp_path):
    inventory, _ = read(tmp_path, (u'\ufeffname,reader,dest-port,addr,dest-ip,mac,value16\r\n'
                                   u'"Dock 1, north",tcp:127.0.0.1:5000,5000,,127.0.0.9,02:51:4e:00:00:09,0x10\r\n'
                                   u'b,tcp:127.0.0.1:5001,,7,,,\r\n'))

    def own(name):
        variables = inventory.get_host(name).get_vars()
        return dict((key, value) for key, value in variables.items() if not key.startswith(('inventory_', 'group_')))

    assert own('Dock 1, north') == dict(reader='tcp:127.0.0.1:5000', address=255, dest_port=5000,
                                        dest_ip='127.0.0.9', mac='02514E000009', value16=16)
    assert own('b') == dict(reader='tcp:127.0.0.1:5001', address=7)


@pytest.mark.parametrize('path, group', [
    ('/srv/site_a.csv', 'site_a'),
    ('site-b.CSV', 'site_b'),
    ('2nd floor.csv', '_2nd_floor'),
])
def test_the_default_group_is_the_file_name(path, group):
    assert group_of_file(path) == group
