#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Brings a reader's RF settings to a desired state."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: reader_rf
short_description: Set an RFID reader's RF power, frequency points, antenna, tag mode and sensitivity
version_added: 1.0.0
description:
  - Brings any subset of the reader's RF settings to the given values.
  - Reads the settings given, writes only those that differ, reads them back and fails naming
    each setting that did not take. C(changed) only when something was written.
  - A value that is not well formed fails the task before anything is sent.
  - In check mode the reader is read and nothing is written; with C(--diff) the settings are
    shown before and after.
author: Quennet developers
extends_documentation_fragment:
  - quennet.readers.reader
options:
  power:
    description:
      - The four RF power bytes, each 0 to 255.
    type: list
    elements: raw
  frequency_points:
    description:
      - The frequency points, 1 to 144 of them, each 0 to 255.
      - A reader that reports its one point in its one-point form counts as holding that point.
    type: list
    elements: raw
  antenna:
    description:
      - The antenna byte, 0 to 255.
    type: raw
  tag_mode:
    description:
      - The single/fast tag mode byte, 0 to 255.
    type: raw
  sensitivity:
    description:
      - The sensitivity, 0 to 255.
    type: raw
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

EXAMPLES = r'''
- name: Same RF power and sensitivity on every reader
  quennet.readers.reader_rf:
    reader: "{{ reader }}"
    power: [30, 30, 30, 30]
    sensitivity: 12
  delegate_to: localhost

- name: Three frequency points on antenna 1
  quennet.readers.reader_rf:
    reader: tcp:192.0.2.10
    frequency_points: [10, 20, 30]
    antenna: 1
'''

RETURN = r'''
rf:
  description:
    - The RF settings given, as the reader holds them after the run (read back after a
      write; in check mode, what the reader would hold).
    - With C(antenna), also C(antenna_extra), the byte the reader answers beside it.
  returned: success, and when a setting did not take
  type: dict
  sample:
    power: [30, 30, 30, 30]
    sensitivity: 12
changes:
  description: The settings that differed, each with the value it had and the value wanted.
  returned: always, when the reader was read
  type: dict
  sample:
    sensitivity: [10, 12]
not_taken:
  description: The settings that the reader does not report after the write.
  returned: when a setting did not take
  type: list
  elements: str
failed_step:
  description: The step that failed (C(opening the link), C(RF power read), C(antenna write), ...).
  returned: failure at a step with the reader
  type: str
  sample: RF power write
result_code:
  description: The library's result code of the failed step.
  returned: failure at a step with the reader
  type: int
  sample: 301
function:
  description: The library export that failed.
  returned: failure at a step with the reader
  type: str
  sample: Config_SetRfPower
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quennet.readers.plugins.module_utils.reader import (
    READER_ARGS, RF_ARGS, converge, desired_rf)


def main():
    module = AnsibleModule(argument_spec=dict(READER_ARGS, **RF_ARGS), supports_check_mode=True)
    try:
        desired = desired_rf(module.params)
    except ValueError as error:
        module.fail_json(msg=str(error))
    converge(module, desired, 'rf', 'RF settings',
             read=lambda session: session.rf(desired),
             write=lambda session, before, wanted: session.write_rf(wanted),
             read_back=lambda session, fields: session.rf(fields))


if __name__ == '__main__':
    main()
