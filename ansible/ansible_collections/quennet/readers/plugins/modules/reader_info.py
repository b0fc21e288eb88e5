#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Reads a reader's firmware version, network settings and, if asked, its RF settings."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: reader_info
short_description: Read an RFID reader's firmware version, network and RF settings
version_added: 1.0.0
description:
  - Reads the reader's firmware version and the settings the field tool reads (MAC address,
    IP address, subnet mask, gateway, the 16-bit value of the network settings block,
    destination address and port), with the same names and text forms as
    C(quennet --json settings get).
  - With C(rf=true) also reads the RF settings (power, frequency points, antenna, tag mode,
    sensitivity).
  - Sends no write frame; runs the same in check mode.
  - Also sets the host fact C(quennet_reader) holding the same values, for later plays.
author: Quennet developers
extends_documentation_fragment:
  - quennet.readers.reader
options:
  rf:
    description:
      - Also read the RF settings (five further exchanges).
    type: bool
    default: false
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: Read every reader
  quennet.readers.reader_info:
    reader: "{{ reader }}"
    address: "{{ address | default(255) }}"
  register: info
  delegate_to: localhost

- name: Show the destination
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }} sends to {{ info.settings.dest_ip }}:{{ info.settings.dest_port }}"

- name: Read one reader's RF settings over a serial port
  quennet.readers.reader_info:
    reader: serial:/dev/ttyUSB0@115200
    rf: true
'''

RETURN = r'''
version:
  description: The reader's firmware version, major.minor.
  returned: success
  type: str
  sample: "1.2"
settings:
  description: The reader's settings, as C(quennet --json settings get) prints them.
  returned: success
  type: dict
  contains:
    mac:
      description: The MAC address, 12 upper-case hexadecimal digits.
      type: str
      sample: 00E04C554800
    ip:
      description: The reader's IP address.
      type: str
      sample: 192.0.2.10
    mask:
      description: The subnet mask.
      type: str
      sample: 255.255.255.0
    gateway:
      description: The gateway.
      type: str
      sample: 192.0.2.1
    value16:
      description: The 16-bit value of the network settings block (its meaning is the reader's).
      type: int
      sample: 100
    dest_ip:
      description: The destination IP address the reader sends to.
      type: str
      sample: 192.0.2.20
    dest_port:
      description: The destination port the reader sends to.
      type: int
      sample: 5000
rf:
  description: The RF settings.
  returned: success, when C(rf=true)
  type: dict
  contains:
    power:
      description: The four RF power bytes.
      type: list
      elements: int
      sample: [30, 30, 30, 30]
    frequency_points:
      description: The frequency points.
      type: list
      elements: int
      sample: [1, 2, 3]
    antenna:
      description: The antenna byte.
      type: int
    antenna_extra:
      description: The byte the reader answers beside the antenna byte.
      type: int
    tag_mode:
      description: The single/fast tag mode byte.
      type: int
    sensitivity:
      description: The sensitivity.
      type: int
failed_step:
  description: The step that failed (C(opening the link), C(MAC read), C(network block read), ...).
  returned: failure at a step with the reader
  type: str
  sample: MAC read
result_code:
  description: The library's result code of the failed step.
  returned: failure at a step with the reader
  type: int
  sample: 201
function:
  description: The library export that failed.
  returned: failure at a step with the reader
  type: str
  sample: Parameter_GetReader
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quennet.readers.plugins.module_utils.reader import READER_ARGS, run


def main():
    module = AnsibleModule(argument_spec=dict(READER_ARGS, rf=dict(type='bool', default=False)),
                           supports_check_mode=True)

    def read(session):
        result = dict(changed=False, version=session.version(), settings=session.settings())
        if module.params['rf']:
            result['rf'] = session.rf()
        result['ansible_facts'] = dict(quennet_reader=dict((key, result[key]) for key in ('version', 'settings', 'rf')
                                                           if key in result))
        return result

    run(module, read)


if __name__ == '__main__':
    main()
