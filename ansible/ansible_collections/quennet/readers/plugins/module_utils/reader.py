# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""What the reader modules share: the value checks, the comparison of what a reader has with
what a task wants, and the steps that talk to the reader through the quennet package.

The checks and the comparison are pure (no package, no reader) so that they run, and are
tested, before anything is sent. Every exchange goes through the quennet package; a failing
step raises StepFailed, whose text names the reader and the step, the way the command line
reports a failure.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import sys
import traceback

try:
    import quennet
    HAS_QUENNET = True
    QUENNET_IMPORT_ERROR = None
except ImportError:
    quennet = None
    HAS_QUENNET = False
    QUENNET_IMPORT_ERROR = traceback.format_exc()


# The options every module takes, beside its own.
READER_ARGS = dict(
    reader=dict(type='str', required=True),
    address=dict(type='int', default=255),
    library=dict(type='path'),
)

# The settings the field tool reads and writes, in its order, as the command line names them.
SETTINGS_FIELDS = ('mac', 'ip', 'mask', 'gateway', 'value16', 'dest_ip', 'dest_port')
NETWORK_FIELDS = ('ip', 'mask', 'gateway', 'value16')
RF_FIELDS = ('power', 'frequency_points', 'antenna', 'tag_mode', 'sensitivity')

SETTINGS_ARGS = dict(
    mac=dict(type='str'),
    ip=dict(type='str'),
    mask=dict(type='str'),
    gateway=dict(type='str'),
    value16=dict(type='raw'),
    dest_ip=dict(type='str'),
    dest_port=dict(type='raw'),
)

RF_ARGS = dict(
    power=dict(type='list', elements='raw'),
    frequency_points=dict(type='list', elements='raw'),
    antenna=dict(type='raw'),
    tag_mode=dict(type='raw'),
    sensitivity=dict(type='raw'),
)

# The reader address every reader answers to.
ANY_ADDRESS = 255

# Where the field tool's settings live in the reader's parameter memory.
MAC_PARAMETER = 176
DEST_IP_PARAMETER = 182
DEST_PORT_PARAMETER = 186

MAX_SET_FREQUENCY_POINTS = 144
RF_POWER_SIZE = 4
DECIMAL_DIGITS = '0123456789'
HEX_DIGITS = '0123456789abcdefABCDEF'


class StepFailed(Exception):
    """A step with the reader failed; the text names the reader and the step."""

    def __init__(self, reader, step, why, code=None, function=None):
        self.reader = reader
        self.step = step
        self.why = why
        self.code = code
        self.function = function
        super(StepFailed, self).__init__('%s: %s failed: %s' % (reader, step, why))

    def result(self):
        """The keys a failing task returns beside its message."""
        return dict(failed_step=self.step, result_code=self.code, function=self.function)


# -- value checks ---------------------------------------------------------------------------

def number(name, value, low, high):
    """*value* as an int from *low* to *high*: an int, or its text in decimal or 0x hexadecimal
    (as the command line and its inventory take it). Anything else raises ValueError."""
    if isinstance(value, bool):
        raise ValueError('%s: %r is not a number (%d..%d)' % (name, value, low, high))
    if isinstance(value, int):
        result = value
    elif isinstance(value, str):
        text = value.strip()
        digits, base, allowed = (text[2:], 16, HEX_DIGITS) if text[:2] in ('0x', '0X') else (text, 10, DECIMAL_DIGITS)
        if not digits or not all(c in allowed for c in digits):
            raise ValueError('%s: %r is not a number (%d..%d)' % (name, value, low, high))
        result = int(digits, base)
    else:
        raise ValueError('%s: %r is not a number (%d..%d)' % (name, value, low, high))
    if not low <= result <= high:
        raise ValueError('%s: %s is out of range (%d..%d)' % (name, value, low, high))
    return result


def ipv4_text(name, value):
    """Dotted decimal IPv4 text as the library takes it: four numbers 0..255 of one to three
    digits without leading zeros; names are never resolved."""
    parts = value.split('.') if isinstance(value, str) else []
    good = len(parts) == 4 and all(
        0 < len(part) <= 3 and part.isdigit() and part.isascii() and int(part) <= 255
        and not (len(part) > 1 and part[0] == '0') for part in parts)
    if not good:
        raise ValueError('%s: %r is not a dotted IPv4 address' % (name, value))
    return value


def mac_text(name, value):
    """Twelve hexadecimal digits (either case), shown upper case as the field tool shows them."""
    if not isinstance(value, str) or len(value) != 12 or not all(c in HEX_DIGITS for c in value):
        raise ValueError('%s: %r is not a MAC address of 12 hexadecimal digits' % (name, value))
    return value.upper()


def byte_list(name, values, low_count, high_count):
    """A list of *low_count* to *high_count* numbers, each 0..255."""
    if not isinstance(values, (list, tuple)) or not low_count <= len(values) <= high_count:
        size = low_count if low_count == high_count else '%d to %d' % (low_count, high_count)
        raise ValueError('%s: give a list of %s values 0..255' % (name, size))
    return [number('%s[%d]' % (name, at), value, 0, 255) for at, value in enumerate(values)]


_SETTINGS_CHECKS = dict(
    mac=mac_text,
    ip=ipv4_text,
    mask=ipv4_text,
    gateway=ipv4_text,
    value16=lambda name, value: number(name, value, 0, 0xFFFF),
    dest_ip=ipv4_text,
    dest_port=lambda name, value: number(name, value, 0, 0xFFFF),
)

_RF_CHECKS = dict(
    power=lambda name, value: byte_list(name, value, RF_POWER_SIZE, RF_POWER_SIZE),
    frequency_points=lambda name, value: byte_list(name, value, 1, MAX_SET_FREQUENCY_POINTS),
    antenna=lambda name, value: number(name, value, 0, 255),
    tag_mode=lambda name, value: number(name, value, 0, 255),
    sensitivity=lambda name, value: number(name, value, 0, 255),
)


def check_setting(field, value):
    """One of the settings, checked as desired_settings checks it (an inventory's cell)."""
    return _SETTINGS_CHECKS[field](field, value)


def _desired(params, fields, checks):
    wanted = dict((field, checks[field](field, params[field]))
                  for field in fields if params.get(field) is not None)
    if not wanted:
        raise ValueError('nothing to set: give at least one of %s' % ', '.join(fields))
    return wanted


def desired_settings(params):
    """The settings a task asks for, checked and in the form the reader reports them; raises
    ValueError naming the first value that is not well formed, or when none is given."""
    return _desired(params, SETTINGS_FIELDS, _SETTINGS_CHECKS)


def desired_rf(params):
    """The RF settings a task asks for, checked; as desired_settings."""
    return _desired(params, RF_FIELDS, _RF_CHECKS)


def reader_name(value):
    """``tcp:IP[:PORT]`` or ``serial:PORT[@BAUD]``, as everywhere else; raises ValueError."""
    kind, colon, rest = value.partition(':') if isinstance(value, str) else ('', '', '')
    if kind == 'tcp' and colon:
        ip, has_port, port = rest.partition(':')
        ipv4_text('reader', ip)
        if has_port:
            number('reader port', port, 1, 0xFFFF)
        return value
    if kind == 'serial' and colon:
        port, has_baud, baud = rest.rpartition('@') if '@' in rest else (rest, '', '')
        if not port or '\0' in port:
            raise ValueError('reader: %r names no serial port' % value)
        if has_baud:
            number('reader baud rate', baud, 1, 0x7FFFFFFF)
        return value
    raise ValueError('reader: %r is not a reader name: use tcp:IP[:PORT] or serial:PORT[@BAUD]' % value)


def check_link(params):
    """Checks the reader name and address of a task; raises ValueError."""
    reader_name(params['reader'])
    number('address', params['address'], 0, 255)


# -- comparison -----------------------------------------------------------------------------

def _same(field, have, want):
    if field == 'mac':
        return have.upper() == want.upper()
    return have == want


def differences(current, desired):
    """The fields of *desired* whose value differs from *current*, in the order of *desired*'s
    keys: {field: (have, want)}."""
    return dict((field, (current.get(field), want)) for field, want in desired.items()
                if not _same(field, current.get(field), want))


def merged(current, desired):
    """What the reader should hold once *desired* is written over *current*."""
    result = dict(current)
    result.update(desired)
    return result


def settings_findings(current, desired):
    """The settings check of the quennet package on the settings as they will stand: *desired*
    written over *current* (both as the reader reports them), in the blocks the fields of
    *desired* are checked with; each finding as its sentence and id."""
    return ['%s (%s)' % (finding.text, finding.id) for finding in quennet.check_change(desired, current)]


def not_taken(read_back, desired):
    """The fields of *desired* that the reader does not report after the write, as text."""
    return ['%s (wanted %s, reads %s)' % (field, want, have)
            for field, (have, want) in differences(read_back, desired).items()]


# -- talking to the reader ------------------------------------------------------------------

def missing_package_message():
    return ('the Python package quennet is not installed for %s on this host: install the '
            'Debian package python3-quennet (or pip install the python/ folder of the quennet '
            'sources) on the host that runs the task: the control node, or the host named by '
            'delegate_to' % sys.executable)


def missing_library_message(error):
    return ('the quennet library could not be loaded on this host (%s): install the Debian '
            'package libquennet1, or name the library file with the module option library or '
            'the environment variable QUENNET_LIBRARY' % error)


class LibraryMissing(Exception):
    """The quennet library could not be loaded; the text says what to install."""


class Session(object):
    """One reader on one open link for the length of a task; every call runs as a named step.

    Use as a context manager: the link closes on leaving, also after a failure.
    """

    def __init__(self, params):
        self.name = params['reader']
        # A failed step names the address too when it is not the one every reader answers to.
        self.tried = self.name if params['address'] == ANY_ADDRESS else '%s address %d' % (self.name, params['address'])
        try:
            self._library = quennet.load_library(params.get('library'))
        except quennet.LibraryNotFound as error:
            raise LibraryMissing(missing_library_message(error))
        self._reader = self.step('opening the link', quennet.connect, self.name,
                                 address=params['address'], library=self._library.path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self._reader.close()
        except quennet.QuennetError:
            pass  # the task's outcome is already decided; a failed close changes nothing

    def step(self, step, call, *args, **kwargs):
        try:
            return call(*args, **kwargs)
        except quennet.QuennetError as error:
            raise StepFailed(self.tried, step, '%s (%s, result %d)' % (error.text, error.function, error.code),
                             error.code, error.function)

    # The settings, as the command line prints them.
    def settings(self):
        r = self._reader
        mac = self.step('MAC read', r.read_parameters, MAC_PARAMETER, 6)
        network = self.step('network block read', r.network)
        destination = self.step('destination read', r.read_parameters, DEST_IP_PARAMETER, 6)
        return dict(
            mac=mac.hex().upper(),
            ip=str(network.ip),
            mask=str(network.mask),
            gateway=str(network.gateway),
            value16=network.value16,
            dest_ip='.'.join(str(b) for b in destination[:4]),
            dest_port=destination[4] | destination[5] << 8,
        )

    def write_settings(self, current, changes):
        """Writes the fields in *changes* over *current*: only the groups, and for the
        destination only the bytes, that hold a change."""
        r = self._reader
        want = merged(current, changes)
        if 'mac' in changes:
            self.step('MAC write', r.write_parameters, MAC_PARAMETER, bytes.fromhex(want['mac']))
        if any(field in changes for field in NETWORK_FIELDS):
            block = quennet.NetworkSettings.from_text(want['ip'], want['mask'], want['gateway'],
                                                      value16=want['value16'])
            self.step('network block write', r.set_network, block)
        if 'dest_ip' in changes:
            packed = bytes(int(part) for part in want['dest_ip'].split('.'))
            self.step('destination write', r.write_parameters, DEST_IP_PARAMETER, packed)
        if 'dest_port' in changes:
            # The reader keeps the destination port least significant byte first.
            port = want['dest_port']
            self.step('destination write', r.write_parameters, DEST_PORT_PARAMETER,
                      bytes((port & 0xFF, port >> 8)))

    def version(self):
        return str(self.step('version read', self._reader.version))

    def rf(self, fields=RF_FIELDS):
        """The RF settings named in *fields*, one exchange each."""
        r = self._reader
        result = {}
        if 'power' in fields:
            result['power'] = list(self.step('RF power read', r.rf_power))
        if 'frequency_points' in fields:
            result['frequency_points'] = list(self.step('frequency points read', r.frequency_points).points)
        if 'antenna' in fields:
            antenna = self.step('antenna read', r.antenna)
            result['antenna'] = antenna.antenna
            result['antenna_extra'] = antenna.extra
        if 'tag_mode' in fields:
            result['tag_mode'] = self.step('tag mode read', r.tag_mode)
        if 'sensitivity' in fields:
            result['sensitivity'] = self.step('sensitivity read', r.sensitivity)
        return result

    def write_rf(self, changes):
        r = self._reader
        writes = (
            ('power', 'RF power write', lambda value: r.set_rf_power(bytes(value))),
            ('frequency_points', 'frequency points write', r.set_frequency_points),
            ('antenna', 'antenna write', r.set_antenna),
            ('tag_mode', 'tag mode write', r.set_tag_mode),
            ('sensitivity', 'sensitivity write', r.set_sensitivity),
        )
        for field, step, write in writes:
            if field in changes:
                self.step(step, write, changes[field])

    def reset(self):
        self.step('reset', self._reader.reset)


def converge(module, desired, key, label, read, write, read_back, check=None):
    """Runs a desired-state task: *read(session)* what the reader holds, write with
    *write(session, before, wanted)* only the fields that differ (nothing in check mode), read
    them back with *read_back(session, fields)* and fail naming what did not take. The result
    holds the settings after the run under *key*, the changes, and before and after for --diff.
    With *check(before, desired)*, a change is checked first: each finding is a warning, or
    with the task's strict option fails the task with nothing written."""
    def configure(session):
        before = read(session)
        changes = differences(before, desired)
        result = dict(changed=bool(changes), changes=dict((k, list(v)) for k, v in changes.items()))
        findings = check(before, desired) if check is not None and changes else []
        if findings and module.params.get('strict'):
            module.fail_json(msg="%s: strict: the settings as they would stand cannot work on the reader's network, "
                                 "nothing was written: %s" % (session.name, '; '.join(findings)),
                             findings=findings, changes=result['changes'])
        for finding in findings:
            module.warn(finding)
        if changes and not module.check_mode:
            write(session, before, dict((field, want) for field, (have, want) in changes.items()))
            after = merged(before, read_back(session, changes))
            missing = not_taken(after, desired)
            if missing:
                result[key] = after
                module.fail_json(msg='%s: %s that did not take: %s' % (session.name, label, ', '.join(missing)),
                                 failed_step='read back', not_taken=missing, **result)
        else:
            after = merged(before, desired)
        result[key] = after
        if module._diff:
            result['diff'] = dict(before=before, after=after)
        return result

    run(module, configure)


def run(module, work):
    """Runs *work(session)* on the task's reader and ends the task with its result dict:
    checks the package, the reader name and the library first, and turns every failure into a
    failed task whose message names the reader and the step."""
    if not HAS_QUENNET:
        module.fail_json(msg=missing_package_message(), exception=QUENNET_IMPORT_ERROR)
    try:
        check_link(module.params)
        session = Session(module.params)
    except ValueError as error:
        module.fail_json(msg=str(error))
    except LibraryMissing as error:
        module.fail_json(msg=str(error))
    except StepFailed as error:
        module.fail_json(msg=str(error), **error.result())
    try:
        with session:
            result = work(session)
    except StepFailed as error:
        module.fail_json(msg=str(error), **error.result())
    module.exit_json(**result)
