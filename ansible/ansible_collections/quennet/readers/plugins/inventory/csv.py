# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Readers from the CSV inventory that ``quennet fleet --inventory`` reads, so that one file
serves both; the file is read by the same rules and refused with the same kind of message."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
name: csv
short_description: Readers from a quennet fleet inventory (CSV)
version_added: 1.0.0
description:
  - Reads the CSV file that C(quennet fleet --inventory) reads, one reader a line, and makes
    each reader a host named after its C(name) cell.
  - Without a header a line is C(name,reader[,addr]). A header line starting C(name,reader)
    may name further columns, C(addr) and the settings C(mac), C(ip), C(mask), C(gateway),
    C(value16), C(dest-ip), C(dest-port), in any order; an empty cell means "not given".
    Lines starting with C(#) and blank lines are skipped.
  - Each host gets the variables C(reader), C(address) (the C(addr) cell, 255 when not given)
    and one variable per non-empty settings cell, named as the modules' options (C(dest-ip)
    becomes C(dest_ip)).
  - Every host goes into the group C(quennet_readers) and into the group named by C(group).
  - >-
    Give the CSV file itself as the inventory (its name ends in C(.csv); enable the plugin
    with C(enable_plugins) in the C([inventory]) section of C(ansible.cfg)), or a YAML file
    whose name ends in C(quennet.yml) or C(quennet.yaml) with C(plugin: quennet.readers.csv)
    and C(path).
  - A cell that is not well formed fails the inventory naming its line, column and header,
    as the command line does.
author: Quennet developers
extends_documentation_fragment:
  - constructed
options:
  plugin:
    description: The name of this plugin, to be read from a YAML configuration file.
    type: str
    required: true
    choices: [quennet.readers.csv]
  path:
    description:
      - The CSV file, relative to the configuration file's folder unless absolute.
      - When the CSV file itself is the inventory, that file.
    type: str
    required: true
  group:
    description:
      - The group the file's readers go into, for example the readers' site.
      - By default the CSV file's name without C(.csv), with every character that may not
        stand in a group name replaced by C(_).
    type: str
'''

EXAMPLES = r'''
# site_a.quennet.yml
plugin: quennet.readers.csv
path: site_a.csv
group: site_a
compose:
  quennet_jump_host: "'jump-a'"

# site_a.csv, read as it stands by `quennet fleet --inventory site_a.csv` too:
#   name,reader,addr,dest-port
#   door-1,tcp:192.0.2.10,255,5000
#   dock,serial:COM3@115200,,
'''

import os
import re

from ansible.errors import AnsibleParserError
from ansible.module_utils.common.text.converters import to_native, to_text
from ansible.plugins.inventory import BaseInventoryPlugin, Constructable
from ansible_collections.quennet.readers.plugins.module_utils.reader import (
    SETTINGS_FIELDS, check_setting, number, reader_name)

PLAIN_COLUMNS = ('name', 'reader', 'addr')
# The inventory's column names, with dashes, beside the modules' option names.
SETTINGS_COLUMNS = dict((field.replace('_', '-'), field) for field in SETTINGS_FIELDS)
DEFAULT_GROUP = 'quennet_readers'


class InventoryError(ValueError):
    """A line of the inventory is refused; the text says where and why."""


def _where(line, column, heading):
    return 'line %d, column %d (%s)' % (line, column, heading)


def _refuse(line, column, heading, why):
    raise InventoryError('inventory %s: %s' % (_where(line, column, heading), why))


def _header(cells, line):
    columns = []
    for at, heading in enumerate(cells):
        column = at + 1
        if (at == 0 and heading != 'name') or (at == 1 and heading != 'reader'):
            _refuse(line, column, heading, 'the header starts with name,reader')
        if at >= 2 and heading != 'addr' and heading not in SETTINGS_COLUMNS:
            _refuse(line, column, heading,
                    'unknown column (addr, mac, ip, mask, gateway, value16, dest-ip, dest-port)')
        if heading in columns:
            _refuse(line, column, heading, 'column named twice')
        columns.append(heading)
    if len(columns) < 2:
        _refuse(line, 2, 'reader', 'missing column: the header starts with name,reader')
    return columns


def parse_inventory(text):
    """The readers of an inventory *text*, in file order: a list of dicts with ``name``,
    ``line`` and the host variables under ``vars``. Raises InventoryError."""
    header = None
    entries = []
    lines_by_name = {}
    for line_number, line in enumerate(text.split('\n'), 1):
        content = line.strip(' \t\r')
        if not content or content.startswith('#'):
            continue
        if '\0' in content:
            _refuse(line_number, 1, 'name', 'the line holds a NUL character')
        cells = [cell.strip(' \t\r') for cell in content.split(',')]
        if header is None and not entries and cells[0] == 'name':
            header = _header(cells, line_number)
            continue
        columns = header or PLAIN_COLUMNS
        if len(cells) > len(columns):
            _refuse(line_number, len(columns) + 1, 'none',
                    'more cells than the header names' if header
                    else 'more than name,reader,addr (a header names further columns)')
        if len(cells) < 2:
            _refuse(line_number, 2, 'reader', 'missing column')
        if header and len(cells) < len(columns):
            _refuse(line_number, len(cells) + 1, columns[len(cells)],
                    'missing column (leave the cell empty instead)')
        entry = dict(line=line_number, vars=dict(address=255))
        for at, cell in enumerate(cells):
            heading, column = columns[at], at + 1
            if heading == 'name':
                if not cell:
                    _refuse(line_number, column, heading, 'empty name')
                if cell in lines_by_name:
                    _refuse(line_number, column, heading,
                            'duplicate name "%s" (first on line %d)' % (cell, lines_by_name[cell]))
                entry['name'] = cell
                continue
            if heading == 'reader' and not cell:
                _refuse(line_number, column, heading, 'empty reader')
            if not cell:
                continue
            try:
                if heading == 'reader':
                    entry['vars']['reader'] = reader_name(cell)
                elif heading == 'addr':
                    entry['vars']['address'] = number('reader address', cell, 0, 255)
                else:
                    field = SETTINGS_COLUMNS[heading]
                    entry['vars'][field] = check_setting(field, cell)
            except ValueError as error:
                _refuse(line_number, column, heading, to_native(error))
        lines_by_name[entry['name']] = line_number
        entries.append(entry)
    if not entries:
        raise InventoryError('inventory: no readers in it')
    return entries


def group_of_file(path):
    """The group a CSV file's readers go into by default: its name without ``.csv``."""
    stem = os.path.basename(path)
    if stem.lower().endswith('.csv'):
        stem = stem[:-len('.csv')]
    group = re.sub(r'[^A-Za-z0-9_]', '_', stem)
    return group if group and not group[0].isdigit() else '_' + group


class InventoryModule(BaseInventoryPlugin, Constructable):

    NAME = 'quennet.readers.csv'

    def verify_file(self, path):
        if not super(InventoryModule, self).verify_file(path):
            return False
        return path.endswith(('.csv', 'quennet.yml', 'quennet.yaml'))

    def parse(self, inventory, loader, path, cache=True):
        super(InventoryModule, self).parse(inventory, loader, path, cache)
        if path.endswith('.csv'):
            self.set_options(direct=dict(plugin=self.NAME, path=path))
            csv_path = path
        else:
            self._read_config_data(path)
            # Read as text, not as an option of type path, which would resolve against the
            # current folder rather than the configuration's.
            csv_path = os.path.expanduser(self.get_option('path'))
            if not os.path.isabs(csv_path):
                csv_path = os.path.join(os.path.dirname(path), csv_path)
        try:
            with open(csv_path, 'rb') as csv_file:
                text = to_text(csv_file.read(), errors='surrogate_or_strict')
        except (IOError, OSError) as error:
            raise AnsibleParserError('cannot read the reader inventory %s: %s' % (csv_path, to_native(error)))
        try:
            entries = parse_inventory(text)
        except InventoryError as error:
            raise AnsibleParserError('%s: %s' % (csv_path, to_native(error)))

        group = self.inventory.add_group(self.get_option('group') or group_of_file(csv_path))
        self.inventory.add_group(DEFAULT_GROUP)
        strict = self.get_option('strict')
        for entry in entries:
            host = self.inventory.add_host(entry['name'], group=group)
            self.inventory.add_child(DEFAULT_GROUP, host)
            for key, value in entry['vars'].items():
                self.inventory.set_variable(host, key, value)
            variables = self.inventory.get_host(host).get_vars()
            self._set_composite_vars(self.get_option('compose'), variables, host, strict=strict)
            self._add_host_to_composed_groups(self.get_option('groups'), variables, host, strict=strict)
            self._add_host_to_keyed_groups(self.get_option('keyed_groups'), variables, host, strict=strict)
