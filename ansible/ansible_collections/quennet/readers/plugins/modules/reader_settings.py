#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Brings a reader's network settings and destination to a desired state."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: reader_settings
short_description: Set an RFID reader's MAC address, network settings and destination
version_added: 1.0.0
description:
  - Brings any subset of the settings the field tool writes (MAC address, IP address, subnet
    mask, gateway, the 16-bit value, destination address and port) to the given values.
  - Reads what the reader has, writes only what differs, reads everything back and fails
    naming each setting that did not take. C(changed) only when something was written.
  - A value that is not well formed fails the task before anything is sent.
  - In check mode the reader is read and nothing is written; with C(--diff) the settings are
    shown before and after.
  - Values are read as the command line reads them, with its messages. With the inventory
    plugin M(quennet.readers.csv), a value given for the run (C(-e dest_port=4001)) wins over a
    reader's cell, as C(quennet fleet ... settings set --dest-port 4001) does; a cell applies
    where the run gives no value.
  - Before writing, the settings check of the command line's C(settings set) runs on the
    settings as they will stand (the values given over those the reader holds, for example a
    gateway against the reader's own IP address and mask); each finding is a warning, or with
    C(strict) fails the task.
author: Quennet developers
extends_documentation_fragment:
  - quennet.readers.reader
options:
  mac:
    description:
      - The MAC address, 12 hexadecimal digits (either case), bare or with the same C(:) or
        C(-) between every two bytes (C(02514E000005), C(02:51:4E:00:00:05)), as the command
        line's C(--mac) takes it.
    type: str
  ip:
    description:
      - The reader's own IP address, dotted decimal (no leading zeros; names are not resolved).
      - Written with C(mask), C(gateway) and C(value16) in one exchange, the ones not given
        as the reader has them.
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
      - The destination IP address the reader sends to, dotted decimal.
    type: str
  dest_port:
    description:
      - The destination port the reader sends to, 0 to 65535 (decimal, or hexadecimal text
        with C(0x)).
    type: raw
  strict:
    description:
      - Fail the task, writing nothing, when the settings check finds that the settings as
        they would stand cannot work on the reader's network (a gateway outside its subnet, a
        multicast MAC, ...). The findings are then under C(findings).
      - Without it each finding is a warning of the task and the settings are written.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

EXAMPLES = r'''
- name: Set the destination of every reader
  quennet.readers.reader_settings:
    reader: "{{ reader }}"
    dest_ip: 192.0.2.20
    dest_port: 5000
  delegate_to: localhost

- name: Move a reader to another network
  quennet.readers.reader_settings:
    reader: tcp:192.0.2.10
    ip: 192.0.2.50
    mask: 255.255.255.0
    gateway: 192.0.2.1
'''

RETURN = r'''
settings:
  description:
    - The reader's settings after the run, as C(quennet --json settings get) prints them (read
      back after a write; in check mode, what the reader would hold).
    - See M(quennet.readers.reader_info) for the fields.
  returned: success, and when a setting did not take
  type: dict
  sample:
    mac: 00E04C554800
    ip: 192.0.2.10
    mask: 255.255.255.0
    gateway: 192.0.2.1
    value16: 100
    dest_ip: 192.0.2.20
    dest_port: 5000
changes:
  description: The settings that differed, each with the value it had and the value wanted.
  returned: always, when the reader was read
  type: dict
  sample:
    dest_port: [4001, 5000]
not_taken:
  description: The settings that the reader does not report after the write.
  returned: when a setting did not take
  type: list
  elements: str
  sample: ["dest_port (wanted 5000, reads 4001)"]
findings:
  description: What the settings check found, each as its sentence and id.
  returned: when the settings check found something (a warning each, or with C(strict) the failure)
  type: list
  elements: str
  sample: ["The gateway 10.0.0.2 is outside the subnet of 192.168.1.200 with mask 255.255.255.0: the reader cannot reach it. (gateway_outside_subnet)"]
failed_step:
  description: The step that failed (C(opening the link), C(MAC read), C(destination write), ...).
  returned: failure at a step with the reader
  type: str
  sample: destination write
result_code:
  description: The library's result code of the failed step.
  returned: failure at a step with the reader
  type: int
  sample: 201
function:
  description: The library export that failed.
  returned: failure at a step with the reader
  type: str
  sample: Parameter_SetReader
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quennet.readers.plugins.module_utils.reader import (
    READER_ARGS, SETTINGS_ARGS, converge, desired_settings, settings_findings)


def main():
    module = AnsibleModule(argument_spec=dict(READER_ARGS, strict=dict(type='bool', default=False), **SETTINGS_ARGS),
                           supports_check_mode=True)
    try:
        desired = desired_settings(module.params)
    except ValueError as error:
        module.fail_json(msg=str(error))
    converge(module, desired, 'settings', 'settings',
             read=lambda session: session.settings(),
             write=lambda session, before, wanted: session.write_settings(before, wanted),
             read_back=lambda session, fields: session.settings(),
             check=settings_findings)


if __name__ == '__main__':
    main()
