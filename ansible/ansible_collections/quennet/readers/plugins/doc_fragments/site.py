# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""The options every site module takes."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  inventory:
    description:
      - Inventory files of readers, CSV as C(quennet fleet --inventory) and the inventory plugin
        M(quennet.readers.csv) read them (a reader's C(name), C(reader), C(addr) and its own
        settings cells), read on the host that runs the task.
      - Give C(inventory), C(readers) or both.
    type: list
    elements: path
  readers:
    description:
      - Readers as a list, each a dict with C(name), C(reader) (as the reader modules take it),
        optionally C(address) (255) and the reader's own settings (C(mac), C(ip), C(mask),
        C(gateway), C(value16), C(dest_ip), C(dest_port)); other keys are ignored.
      - The hosts of the inventory plugin serve as they are, their C(inventory_hostname) as the
        name, for example C("{{ groups['site_a'] | map('extract', hostvars) | list }}").
    type: list
    elements: dict
  jobs:
    description:
      - How many readers are worked on at once, 1 to 1024, each on a link of its own.
      - A reader that does not answer holds only its own job, for its time-out.
    type: int
    default: 16
  library:
    description:
      - The quennet library file to load (C(libquennet.so.1)).
      - By default the quennet Python package finds it (the environment variable
        C(QUENNET_LIBRARY), a copy beside the package, or the installed library).
    type: path
requirements:
  - the quennet Python package (Debian package C(python3-quennet)) and the quennet library
    (C(libquennet1)) on the host that runs the task, which must reach the readers
notes:
  - >-
    One task works on every reader of a site from the host that runs it, usually the site's
    jump host (C(delegate_to)) or the control node. For a few readers, or to pick readers with
    C(--limit), the per-reader modules with one inventory host per reader fit better; for
    hundreds of readers one task per site costs far less, since Ansible's cost is per host
    and task.
  - >-
    A reader that fails (no answer, a refusal, a setting that did not take) fails only
    itself: every other reader still runs, and the task then fails listing the readers that
    failed, each with its step, under C(readers).
'''
