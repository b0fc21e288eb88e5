# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""The value checks and the comparison the modules decide with, before anything is sent."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import pytest

import quennet

from ansible_collections.quennet.readers.plugins.module_utils import reader as r

# A reader's settings as it reports them.
CURRENT = dict(mac='02514E000001', ip='192.0.2.200', mask='255.255.255.0', gateway='192.0.2.1',
               value16=4001, dest_ip='192.0.2.100', dest_port=6000)


def settings(**given):
    params = dict((field, None) for field in r.SETTINGS_FIELDS)
    params.update(given)
    return params


def rf(**given):
    params = dict((field, None) for field in r.RF_FIELDS)
    params.update(given)
    return params


# (given, the checked settings); values come from YAML (ints) or from text (inventory, -e).
GOOD_SETTINGS = [
    (dict(dest_ip='127.0.0.1', dest_port=5000), dict(dest_ip='127.0.0.1', dest_port=5000)),
    (dict(dest_port='5000'), dict(dest_port=5000)),
    (dict(dest_port='0x1388'), dict(dest_port=5000)),
    (dict(value16=0, dest_port=65535), dict(value16=0, dest_port=65535)),
    (dict(mac='02514e0000ff'), dict(mac='02514E0000FF')),
    # Every MAC form the command line takes.
    (dict(mac='02:51:4E:00:00:05'), dict(mac='02514E000005')),
    (dict(mac='02-51-4e-00-00-05'), dict(mac='02514E000005')),
    (dict(ip='0.0.0.0', mask='255.255.255.255', gateway='10.1.2.3'),
     dict(ip='0.0.0.0', mask='255.255.255.255', gateway='10.1.2.3')),
]


@pytest.mark.parametrize('given, wanted', GOOD_SETTINGS)
def test_well_formed_settings_are_taken_in_the_form_the_reader_reports(given, wanted):
    assert r.desired_settings(settings(**given)) == wanted


# (given, words the refusal must hold): the command line's messages, the option's name in them.
BAD_SETTINGS = [
    (dict(dest_port=65536), 'dest_port: "65536" is out of range (0..65535)'),
    (dict(dest_port=-1), 'dest_port: "-1" is out of range'),
    (dict(dest_port='50x0'), 'dest_port: "50x0" is not a number'),
    (dict(dest_port='+5000'), 'is not a number'),
    (dict(dest_port=' 5000'), 'is not a number'),
    (dict(dest_port=True), 'dest_port: "True" is not a number'),
    (dict(dest_port=50.5), 'is not a number'),
    (dict(value16='0x10000'), 'value16: "0x10000" is out of range'),
    (dict(dest_ip='10.0.0.256'), 'dest_ip: "10.0.0.256" is not an IPv4 address'),
    (dict(dest_ip='10.0.0.01'), 'is not an IPv4 address'),
    (dict(gateway='10.0.0'), 'gateway: '),
    (dict(ip='reader.example'), 'is not an IPv4 address'),
    (dict(mask=' 255.255.255.0'), 'mask: '),
    (dict(mac='02:51-4E:00:00:01'), 'mac: "02:51-4E:00:00:01" mixes separators'),
    (dict(mac='02514E00000G'), 'mac: "02514E00000G" is not a MAC address'),
    (dict(mac='02514E00000'), 'mac: '),
    (dict(), 'nothing to set: give at least one of mac, ip, mask'),
]


@pytest.mark.parametrize('given, words', BAD_SETTINGS)
def test_a_value_that_is_not_well_formed_is_refused_with_its_name(given, words):
    with pytest.raises(ValueError) as refusal:
        r.desired_settings(settings(**given))
    assert words in str(refusal.value)


BAD_RF = [
    (dict(power=[30, 30, 30]), 'power: give a list of 4 values 0..255'),
    (dict(power=[30, 30, 30, 256]), 'power[3]: "256" is out of range (0..255)'),
    (dict(frequency_points=[]), 'frequency_points: give a list of 1 to 144 values'),
    (dict(frequency_points=list(range(145))), 'frequency_points: give a list of 1 to 144 values'),
    (dict(antenna='one'), 'antenna: "one" is not a number'),
    (dict(tag_mode=300), 'tag_mode: "300" is out of range'),
    (dict(sensitivity=-5), 'sensitivity: "-5" is out of range'),
]


@pytest.mark.parametrize('given, words', BAD_RF)
def test_an_rf_value_that_is_not_well_formed_is_refused(given, words):
    with pytest.raises(ValueError) as refusal:
        r.desired_rf(rf(**given))
    assert words in str(refusal.value)


def test_rf_values_in_text_are_taken_as_numbers():
    wanted = r.desired_rf(rf(power=['30', '0x1E', 30, 0], frequency_points=list(range(144)), sensitivity='12'))
    assert wanted == dict(power=[30, 30, 30, 0], frequency_points=list(range(144)), sensitivity=12)


# (reader, address, words of the refusal or None); every name's rule is in
# tests/data/reader_names.json, which the command line and the quennet package both pass.
LINKS = [
    ('tcp:127.0.0.1', 255, None),
    ('tcp:127.0.0.1:65535', 0, None),
    ('tcp:127.0.0.1:0x0FA1', 255, None),
    ('serial:/dev/ttyUSB0@115200', 1, None),
    ('serial:COM3', 255, None),
    ('tcp:localhost:100', 255, 'reader "tcp:localhost:100": "localhost" is not an IPv4 address'),
    ('tcp:127.0.0.1:0', 255, 'reader "tcp:127.0.0.1:0": TCP port: "0" is out of range (1..65535)'),
    ('serial:', 255, 'reader "serial:": no serial port'),
    ('udp:127.0.0.1', 255, 'unknown reader kind "udp" (use tcp:IP[:PORT] or serial:PORT[@BAUD])'),
    (None, 255, 'not a reader name'),
    ('tcp:127.0.0.1', 256, 'address: "256" is out of range (0..255)'),
]


@pytest.mark.parametrize('reader, address, words', LINKS)
def test_reader_names_and_addresses(reader, address, words):
    if words is None:
        r.check_link(dict(reader=reader, address=address))
        return
    with pytest.raises(ValueError) as refusal:
        r.check_link(dict(reader=reader, address=address))
    assert words in str(refusal.value)


# (desired, the fields that differ); the MAC compares without regard to case.
COMPARISONS = [
    (dict(dest_port=6000), {}),
    (dict(dest_port=5000), dict(dest_port=(6000, 5000))),
    (dict(mac='02514e000001'), {}),
    (dict(mac='02514E000002', dest_ip='192.0.2.100'), dict(mac=('02514E000001', '02514E000002'))),
    (dict(ip='192.0.2.200', gateway='192.0.2.254', value16=4001),
     dict(gateway=('192.0.2.1', '192.0.2.254'))),
    (dict(value16=0), dict(value16=(4001, 0))),
]


@pytest.mark.parametrize('desired, differing', COMPARISONS)
def test_only_the_fields_that_differ_are_changes(desired, differing):
    assert r.differences(CURRENT, desired) == differing


def test_rf_lists_compare_as_a_whole():
    current = dict(power=[30, 30, 30, 30], frequency_points=[5])
    assert r.differences(current, dict(power=[30, 30, 30, 30], frequency_points=[5])) == {}
    assert r.differences(current, dict(frequency_points=[5, 10])) == dict(frequency_points=([5], [5, 10]))
    assert r.differences(current, dict(power=[30, 30, 30, 31])) == dict(power=([30, 30, 30, 30], [30, 30, 30, 31]))


def test_what_did_not_take_is_named_with_both_values():
    read_back = dict(CURRENT, dest_ip='127.0.0.2')
    assert r.not_taken(read_back, dict(dest_ip='127.0.0.2', dest_port=5000)) == [
        'dest_port (wanted 5000, reads 6000)']
    assert r.not_taken(read_back, dict(dest_ip='127.0.0.2')) == []


def test_merged_settings_keep_what_is_not_given():
    after = r.merged(CURRENT, dict(dest_port=5000))
    assert after == dict(CURRENT, dest_port=5000)
    assert CURRENT['dest_port'] == 6000


def test_a_failed_step_names_the_reader_and_the_step():
    error = r.StepFailed('tcp:127.0.0.1:5004', 'MAC read', 'no reply (Parameter_GetReader, result 201)',
                         201, 'Parameter_GetReader')
    assert str(error) == 'tcp:127.0.0.1:5004: MAC read failed: no reply (Parameter_GetReader, result 201)'
    assert error.result() == dict(failed_step='MAC read', result_code=201, function='Parameter_GetReader')


class ParameterMemory(object):
    """A reader's parameter memory and network block, without a link: what a Session reads
    and writes lands at the addresses the quennet package has from the library's header."""

    def __init__(self):
        self.memory = bytearray(256)
        self.block = quennet.NetworkSettings.from_text('192.0.2.200', '255.255.255.0', '192.0.2.1', value16=4001)

    def read_parameters(self, address, count):
        return bytes(self.memory[address:address + count])

    def write_parameters(self, address, data):
        self.memory[address:address + len(data)] = data

    def network(self):
        return self.block

    def set_network(self, block):
        self.block = block


def test_a_session_reads_and_writes_the_settings_where_the_header_places_them():
    from quennet import _header as header
    session = object.__new__(r.Session)
    session.name = session.tried = 'tcp:127.0.0.1'
    session._reader = reader = ParameterMemory()
    before = session.settings()
    wanted = dict(mac='02514E000005', dest_ip='192.0.2.20', dest_port=5000)
    session.write_settings(before, wanted)
    assert reader.memory[header.PARAM_MAC:header.PARAM_MAC + header.PARAM_MAC_SIZE] == bytes.fromhex('02514E000005')
    destination = reader.memory[header.PARAM_DESTINATION:header.PARAM_DESTINATION + header.PARAM_DESTINATION_SIZE]
    assert destination == bytes((192, 0, 2, 20, 5000 & 0xFF, 5000 >> 8))
    assert session.settings() == dict(before, **wanted)
