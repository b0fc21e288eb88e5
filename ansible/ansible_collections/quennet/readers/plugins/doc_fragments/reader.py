# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""The options every reader module takes."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  reader:
    description:
      - The reader, named as everywhere else in quennet.
      - C(tcp:IP[:PORT]) for a reader on the network (dotted IPv4, names are never resolved;
        port 100 when left out), or C(serial:PORT[@BAUD]) for one on a serial port (C(COMn) or a
        device path; 115200 Bd when left out).
      - Connecting over TCP waits at most 2 s and each exchange at most 2 s for its reply; over
        a serial port a reader that does not answer fails after 650 ms.
    type: str
    required: true
  address:
    description:
      - The reader address byte every command carries, 0 to 255; 255 reaches any reader.
    type: int
    default: 255
  library:
    description:
      - The quennet library file to load (C(libquennet.so.1)).
      - By default the quennet Python package finds it (the environment variable
        C(QUENNET_LIBRARY), a copy beside the package, or the installed library).
    type: path
requirements:
  - the quennet Python package (Debian package C(python3-quennet)) and the quennet library
    (C(libquennet1)) on the host that runs the task, which must reach the reader
notes:
  - >-
    The modules talk to the reader from the host that runs the task, so run them with
    C(connection: local) on the control node, or with C(delegate_to) on a jump host of the
    readers' site.
  - >-
    Every value (the reader name, numbers, addresses, the MAC) is read by the quennet package's
    parsers, as the command line reads it and with its messages. One precedence holds in
    Ansible and on the command line: a value given for the run wins over a reader's inventory
    cell. C(-e dest_port=4001) beats the C(dest-port) cell that M(quennet.readers.csv) makes a
    host variable, as C(quennet fleet ... settings set --dest-port 4001) beats it; a cell
    applies where the run gives no value.
  - >-
    A failure names the reader (with its address when that is not 255) and the step that failed
    (for example C(tcp:192.0.2.10: MAC read failed: no reply from the reader (Parameter_GetReader, result 201))
    or C(tcp:192.0.2.10 address 5: version read failed: ...)); the other readers of the play go on.
'''
