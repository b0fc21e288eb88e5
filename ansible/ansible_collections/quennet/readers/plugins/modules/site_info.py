#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Reads the firmware version and settings of every reader of a site, in one task."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: site_info
short_description: Read the firmware version and settings of every reader of a site
version_added: 1.0.0
description:
  - Does what M(quennet.readers.reader_info) does, for every reader of an inventory file or a
    list, in one task, several readers at once (C(jobs)).
  - Reads each reader's firmware version and the settings the field tool reads, with the
    same names and text forms as C(quennet --json settings get). Settings cells in the
    inventory are not used.
  - Sends no write frame; runs the same in check mode.
author: Quennet developers
extends_documentation_fragment:
  - quennet.readers.site
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: Read every reader of site A from its jump host
  quennet.readers.site_info:
    inventory: /srv/readers/site_a.csv
  delegate_to: jump-a
  run_once: true
  register: site_a

- name: Readers still on old firmware
  ansible.builtin.debug:
    msg: "{{ site_a.readers | dict2items | selectattr('value.version', 'defined')
             | selectattr('value.version', 'version', '1.2', '<') | map(attribute='key') | list }}"
'''

RETURN = r'''
readers:
  description:
    - Each reader's result by name, C(version) and C(settings) as M(quennet.readers.reader_info)
      returns them, with C(failed), C(reader) and C(address); on a failure C(msg),
      C(failed_step), C(result_code) and C(function) instead.
  returned: when the readers were read
  type: dict
  sample:
    door-1:
      failed: false
      reader: tcp:192.0.2.10
      address: 255
      version: "1.2"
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
from ansible_collections.quennet.readers.plugins.module_utils.site import SITE_ARGS, SITE_REQUIRED_ONE_OF, run_site


def main():
    module = AnsibleModule(argument_spec=SITE_ARGS, required_one_of=SITE_REQUIRED_ONE_OF, supports_check_mode=True)

    def read(session, reader):
        return dict(changed=False, version=session.version(), settings=session.settings())

    run_site(module, read)


if __name__ == '__main__':
    main()
