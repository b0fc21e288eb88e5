#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Brings the network settings and destination of every reader of a site to a desired state,
in one task."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: site_settings
short_description: Set the MAC address, network settings and destination of every reader of a site
version_added: 1.0.0
description:
  - Does what M(quennet.readers.reader_settings) does, for every reader of an inventory file
    or a list, in one task, several readers at once (C(jobs)).
  - Each reader gets the settings given to the task and, for the settings the task does not
    give, its own cells; a setting given to the task beats the reader's cell, as in
    C(quennet fleet) and as C(-e) beats an inventory variable.
  - For each reader, reads what it has, checks the settings as they will stand (as
    M(quennet.readers.reader_settings) does), writes only what differs, reads everything back
    and fails that reader naming each setting that did not take. C(changed) when any reader
    changed.
  - A value that is not well formed (an option, or a cell of any reader) fails the task before
    anything is sent to any reader.
  - In check mode every reader is read and nothing is written; with C(--diff) each reader's
    settings are shown before and after.
author: Quennet developers
extends_documentation_fragment:
  - quennet.readers.site
options:
  mac:
    description:
      - The MAC address, 12 hexadecimal digits, bare or with C(:) or C(-) between bytes.
      - One MAC for many readers is rarely meant; give it in the readers' own cells.
    type: str
  ip:
    description:
      - The readers' own IP address, dotted decimal; mostly a reader's own cell.
    type: str
  mask:
    description:
      - The subnet mask, dotted decimal.
    type: str
  gateway:
    description:
      - The gateway, dotted decimal.
    type: str
  value16:
    description:
      - The 16-bit value of the network settings block, 0 to 65535 (decimal, or hexadecimal
        text with C(0x)).
    type: raw
  dest_ip:
    description:
      - The destination IP address the readers send to, dotted decimal.
    type: str
  dest_port:
    description:
      - The destination port the readers send to, 0 to 65535 (decimal, or hexadecimal text
        with C(0x)).
    type: raw
  strict:
    description:
      - Fail a reader, with nothing written to it, when the settings check finds that its
        settings as they would stand cannot work (as C(quennet settings set --strict) does);
        without it each finding is a warning naming the reader.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

EXAMPLES = r'''
- name: The destination of every reader of site A, from its jump host
  quennet.readers.site_settings:
    inventory: /srv/readers/site_a.csv
    dest_ip: 192.0.2.20
    jobs: 32
  delegate_to: jump-a
  run_once: true

- name: The readers of an inventory group, their own cells applied
  quennet.readers.site_settings:
    readers: "{{ groups['site_b'] | map('extract', hostvars) | list }}"
  delegate_to: localhost
  run_once: true
'''

RETURN = r'''
readers:
  description:
    - Each reader's result by name, as M(quennet.readers.reader_settings) returns it
      (C(changed), C(settings), C(changes), and on a failure C(msg), C(failed_step),
      C(result_code), C(function) or C(not_taken)), with C(failed), C(reader) and C(address).
  returned: when the readers were worked on
  type: dict
  sample:
    door-1:
      changed: true
      failed: false
      reader: tcp:192.0.2.10
      address: 255
      changes:
        dest_ip: [192.0.2.9, 192.0.2.20]
      settings:
        mac: 00E04C554800
        ip: 192.0.2.10
        mask: 255.255.255.0
        gateway: 192.0.2.1
        value16: 100
        dest_ip: 192.0.2.20
        dest_port: 5000
failed_readers:
  description: The names of the readers that failed.
  returned: when any reader failed
  type: list
  elements: str
  sample: [dock]
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quennet.readers.plugins.module_utils.reader import (
    SETTINGS_ARGS, SETTINGS_FIELDS, check_setting, converge_session, quennet, settings_findings)
from ansible_collections.quennet.readers.plugins.module_utils.site import SITE_ARGS, SITE_REQUIRED_ONE_OF, run_site


def main():
    module = AnsibleModule(argument_spec=dict(SITE_ARGS, strict=dict(type='bool', default=False), **SETTINGS_ARGS),
                           required_one_of=SITE_REQUIRED_ONE_OF, supports_check_mode=True)
    try:
        given = dict((field, check_setting(field, module.params[field]))
                     for field in SETTINGS_FIELDS if module.params.get(field) is not None)
    except ValueError as error:
        module.fail_json(msg=str(error))

    def configure(session, reader):
        desired = quennet.inventory.settings_for_reader(reader.cells, given)
        if not desired:
            return dict(changed=False, changes={}, msg='nothing to set for this reader')
        return converge_session(session, desired, 'settings', 'settings',
                                read=lambda s: s.settings(),
                                write=lambda s, before, wanted: s.write_settings(before, wanted),
                                read_back=lambda s, fields: s.settings(),
                                check_mode=module.check_mode, diff=module._diff,
                                check=settings_findings, strict=module.params['strict'],
                                warn=lambda finding: module.warn('%s: %s' % (reader.name, finding)))

    run_site(module, configure)


if __name__ == '__main__':
    main()
