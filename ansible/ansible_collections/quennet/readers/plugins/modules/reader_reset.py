#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Resets a reader."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: reader_reset
short_description: Reset an RFID reader
version_added: 1.0.0
description:
  - Sends the reader its reset command. The reader restarts and may drop the link; a later
    task connects anew.
  - Always C(changed). In check mode nothing is sent, not even a connection is opened.
author: Quennet developers
extends_documentation_fragment:
  - quennet.readers.reader
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: Reset the readers whose settings changed
  quennet.readers.reader_reset:
    reader: "{{ reader }}"
  delegate_to: localhost
  when: settings_result is changed
'''

RETURN = r'''
failed_step:
  description: The step that failed (C(opening the link) or C(reset)).
  returned: failure at a step with the reader
  type: str
  sample: reset
result_code:
  description: The library's result code of the failed step.
  returned: failure at a step with the reader
  type: int
  sample: 201
function:
  description: The library export that failed.
  returned: failure at a step with the reader
  type: str
  sample: Config_ResetReader
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.quennet.readers.plugins.module_utils.reader import READER_ARGS, check_link, run


def main():
    module = AnsibleModule(argument_spec=READER_ARGS, supports_check_mode=True)
    if module.check_mode:
        try:
            check_link(module.params)
        except ValueError as error:
            module.fail_json(msg=str(error))
        module.exit_json(changed=True)

    def reset(session):
        session.reset()
        return dict(changed=True)

    run(module, reset)


if __name__ == '__main__':
    main()
