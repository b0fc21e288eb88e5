# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Readers from the CSV inventory that ``quennet fleet --inventory`` reads, so that one file
serves both: the quennet package's inventory reader reads it, by the command line's rules and
with its messages word for word."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
name: csv
short_description: Readers from a quennet fleet inventory (CSV)
version_added: 1.0.0
description:
  - Reads the CSV file that C(quennet fleet --inventory) reads, one reader a record, and makes
    each reader a host named after its C(name) cell. The file is read by the Python package
    quennet (C(quennet.inventory)), by the command line's rules, so both tools take and refuse
    the same files.
  - The file is CSV (RFC 4180) as spreadsheets save it, in UTF-8. A byte-order mark is skipped,
    records end in CR LF, LF or CR, and a cell in double quotes may hold commas, line ends and
    doubled quotes (C("Dock 1, north")). Unquoted cells are trimmed of blanks; empty cells past
    the last column are ignored.
  - Without a header a line is C(name,reader[,addr]). A header line starting C(name,reader)
    may name further columns, C(addr) and the settings C(mac), C(ip), C(mask), C(gateway),
    C(value16), C(dest-ip), C(dest-port), in any order; an empty cell means "not given".
    Lines starting with C(#) and blank lines are skipped. A C(mac) cell takes every form the
    command line takes (C(02514E000005), C(02:51:4E:00:00:05), C(02-51-4e-00-00-05)).
  - Each host gets the variables C(reader), C(address) (the C(addr) cell, 255 when not given)
    and one variable per non-empty settings cell, named as the modules' options (C(dest-ip)
    becomes C(dest_ip)), the MAC as 12 upper-case hexadecimal digits.
  - >-
    A value given for the run wins over a cell, in Ansible as on the command line. C(-e
    dest_port=4001) beats every C(dest-port) cell (extra variables win over host variables), as
    C(quennet fleet ... settings set --dest-port 4001) does. A cell applies where the run gives
    no value.
  - Settings cells are for M(quennet.readers.reader_settings); the other modules and
    playbooks run on the same file and leave them alone.
  - The Python package quennet must be importable by the Python that runs Ansible on the
    control node (the Debian package python3-quennet, or the sources' C(python/) folder on
    C(PYTHONPATH)); the library is not needed to read the file.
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
import traceback

from ansible.errors import AnsibleParserError
from ansible.module_utils.common.text.converters import to_native, to_text
from ansible.plugins.inventory import BaseInventoryPlugin, Constructable

try:
    from quennet.inventory import InventoryError, parse_inventory
    QUENNET_IMPORT_ERROR = None
except ImportError:
    QUENNET_IMPORT_ERROR = traceback.format_exc()

DEFAULT_GROUP = 'quennet_readers'


def host_vars(entry):
    """The host variables of one reader of the inventory: C(reader) as its cell is written,
    C(address), and each non-empty settings cell under the modules' option name."""
    variables = dict(reader=entry.reader, address=entry.addr)
    variables.update(entry.settings)
    return variables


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
        if QUENNET_IMPORT_ERROR is not None:
            raise AnsibleParserError(
                'the reader inventory %s is read by the Python package quennet, which is not installed for '
                'the Python that runs Ansible here: install the Debian package python3-quennet, or put the '
                'python/ folder of the quennet sources on PYTHONPATH' % csv_path)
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
            host = self.inventory.add_host(entry.name, group=group)
            self.inventory.add_child(DEFAULT_GROUP, host)
            for key, value in host_vars(entry).items():
                self.inventory.set_variable(host, key, value)
            variables = self.inventory.get_host(host).get_vars()
            self._set_composite_vars(self.get_option('compose'), variables, host, strict=strict)
            self._add_host_to_composed_groups(self.get_option('groups'), variables, host, strict=strict)
            self._add_host_to_keyed_groups(self.get_option('keyed_groups'), variables, host, strict=strict)
