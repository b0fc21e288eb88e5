"""The numbers the library's header (``quennet/quennet.h``) publishes, for the binding.

Each name is the header's without its ``QUENNET_`` prefix. Everything else in the package
takes these facts from here, so they are written once on this side of the C interface, and a
test reads the header and fails when a value here differs or one the header has is missing.
Numbers the binding chooses for itself (its reply buffer, its argument checks) stay with the
code that uses them.
"""

from __future__ import annotations

# Result codes: 0 for success; positive for a failed exchange, negative for a failed open.
OK = 0
ERR_SEND = 101
ERR_RECEIVE = 201
ERR_REPLY = 301
ERR_CHECKSUM = 401
ERR_LINK_CHOICE = 501
ERR_ARGUMENT = 502
ERR_SOCKET_LAYER = -1
ERR_CONNECT = -2
ERR_OPEN = -3
ERR_GET_SETTINGS = -4
ERR_SET_SETTINGS = -5
ERR_SET_TIMEOUTS = -6
ERR_NO_HANDLE = -7
ERR_BLOCKING_MODE = -12345
#: Serial_CloseSeries' one success value.
SERIAL_CLOSED = 1

#: What an open function leaves in the caller's handle when it fails.
INVALID_HANDLE = -1

# The network settings block: three IPv4 addresses and the 16-bit value.
IPV4_SIZE = 4
VALUE16_SIZE = 2

# Where parameter memory holds the settings the field tool reads and writes.
PARAM_MAC = 176
PARAM_MAC_SIZE = 6
PARAM_DESTINATION = 182
PARAM_DESTINATION_SIZE = 6
PARAM_SENSITIVITY = 111

MAX_SET_FREQ_POINTS = 144
TAG_RECORD_SIZE = 11
MAX_TAG_WRITE = 53
