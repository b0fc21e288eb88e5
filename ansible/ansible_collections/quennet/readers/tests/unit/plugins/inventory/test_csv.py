# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""The CSV inventory read by the command line's rules: what it takes and how it refuses."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import pytest

from ansible_collections.quennet.readers.plugins.inventory.csv import InventoryError, group_of_file, parse_inventory


def hosts(text):
    return dict((entry['name'], entry['vars']) for entry in parse_inventory(text))


def test_lines_without_a_header_are_name_reader_and_address():
    text = '# site A\n\ndoor-1,tcp:127.0.0.1:5000,3\n  dock , serial:/dev/ttyUSB0@9600 \r\n'
    assert hosts(text) == {
        'door-1': dict(reader='tcp:127.0.0.1:5000', address=3),
        'dock': dict(reader='serial:/dev/ttyUSB0@9600', address=255),
    }


def test_a_header_names_per_reader_values_as_host_variables():
    text = ('name,reader,dest-port,addr,dest-ip,mac,value16\n'
            'a,tcp:127.0.0.1:5000,5000,,127.0.0.9,02514e000009,0x10\n'
            'b,tcp:127.0.0.1:5001,,7,,,\n')
    assert hosts(text) == {
        'a': dict(reader='tcp:127.0.0.1:5000', address=255, dest_port=5000, dest_ip='127.0.0.9',
                  mac='02514E000009', value16=16),
        'b': dict(reader='tcp:127.0.0.1:5001', address=7),
    }


# (inventory text, the refusal as the command line words it)
REFUSED = [
    ('', 'inventory: no readers in it'),
    ('# only a comment\n', 'inventory: no readers in it'),
    ('a,tcp:127.0.0.1,1,2\n', 'line 1, column 4 (none): more than name,reader,addr'),
    ('a\n', 'line 1, column 2 (reader): missing column'),
    ('a,\n', 'line 1, column 2 (reader): empty reader'),
    (',tcp:127.0.0.1\n', 'line 1, column 1 (name): empty name'),
    ('a,tcp:127.0.0.1\nb,tcp:127.0.0.2\na,tcp:127.0.0.3\n', 'line 3, column 1 (name): duplicate name "a" (first on line 1)'),
    ('a,tcp:127.0.0.1,256\n', 'line 1, column 3 (addr): reader address: 256 is out of range (0..255)'),
    ('a,udp:127.0.0.1\n', 'line 1, column 2 (reader): reader:'),
    ('name,reader,colour\n', 'line 1, column 3 (colour): unknown column'),
    ('name,reader,ip,ip\n', 'line 1, column 4 (ip): column named twice'),
    ('name,host\n', 'line 1, column 2 (host): the header starts with name,reader'),
    ('name\n', 'line 1, column 2 (reader): missing column'),
    ('name,reader,dest-port\na,tcp:127.0.0.1\n', 'line 2, column 3 (dest-port): missing column (leave the cell empty instead)'),
    ('name,reader,dest-port\na,tcp:127.0.0.1,1,2\n', 'line 2, column 4 (none): more cells than the header names'),
    ('name,reader,dest-port\na,tcp:127.0.0.1,65536\n', 'line 2, column 3 (dest-port): dest_port: 65536 is out of range'),
    ('name,reader,dest-ip\na,tcp:127.0.0.1,127.0.0\n', 'line 2, column 3 (dest-ip): dest_ip:'),
    ('name,reader,mac\na,tcp:127.0.0.1,02-51-4E-00-00-01\n', 'line 2, column 3 (mac): mac:'),
    ('a,tcp:127.0.0.1\x00\n', 'line 1, column 1 (name): the line holds a NUL character'),
]


@pytest.mark.parametrize('text, words', REFUSED)
def test_a_bad_inventory_is_refused_saying_where(text, words):
    with pytest.raises(InventoryError) as refusal:
        parse_inventory(text)
    assert words in str(refusal.value)


@pytest.mark.parametrize('path, group', [
    ('/srv/site_a.csv', 'site_a'),
    ('site-b.CSV', 'site_b'),
    ('2nd floor.csv', '_2nd_floor'),
])
def test_the_default_group_is_the_file_name(path, group):
    assert group_of_file(path) == group
