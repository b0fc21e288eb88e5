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

import ipaddress
import sys
import traceback

try:
    import quennet
    import quennet.inventory
    import quennet.names
    import quennet.values
    # Where parameter memory holds the MAC and the destination, their sizes, the write limits.
    import quennet.reader as memory
    HAS_QUENNET = True
    QUENNET_IMPORT_ERROR = None
except ImportError:
    quennet = memory = None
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

def _package():
    """The quennet package, whose parsers read every value; ValueError saying what to install
    when it is missing."""
    if not HAS_QUENNET:
        raise ValueError(missing_package_message())
    return quennet


def number(name, value, low, high):
    """*value* as an int from *low* to *high*: an int, or its text in decimal or 0x hexadecimal
    as the command line and its inventory read it. Anything else raises ValueError."""
    if isinstance(value, int) and not isinstance(value, bool):
        if not low <= value <= high:
            raise ValueError('%s: "%d" is out of range (%d..%d)' % (name, value, low, high))
        return value
    if isinstance(value, str):
        return _package().values.parse_number(value, low, high, name)
    raise ValueError('%s: "%s" is not a number (%d..%d)' % (name, value, low, high))


def ipv4_text(name, value):
    """Dotted decimal IPv4 text as the command line reads it: four numbers 0..255 of one to
    three digits without leading zeros; names are never resolved."""
    if not isinstance(value, str):
        raise ValueError('%s: "%s" is not an IPv4 address (four numbers 0..255, like 192.0.2.10)' % (name, value))
    return str(_package().values.parse_ipv4(value, name))


def mac_text(name, value):
    """A MAC address in any form the command line takes (12 hexadecimal digits, bare or with
    ':' or '-' between bytes), shown as the field tool shows it: 12 upper-case digits."""
    values = _package().values
    if not isinstance(value, str):
        raise ValueError('%s: "%s" is not a MAC address' % (name, value))
    return values.mac_to_text(values.parse_mac(value, name))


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
    power=lambda name, value: byte_list(name, value, quennet.values.RF_POWER_SIZE, quennet.values.RF_POWER_SIZE),
    frequency_points=lambda name, value: byte_list(name, value, 1, memory.MAX_SET_FREQ_POINTS),
    antenna=lambda name, value: number(name, value, 0, 255),
    tag_mode=lambda name, value: number(name, value, 0, 255),
    sensitivity=lambda name, value: number(name, value, 0, 255),
)


def check_setting(field, value):
    """One of the settings (a task's option or a reader's cell), checked as desired_settings
    checks it and in the form the reader reports it; raises ValueError."""
    _package()
    return _SETTINGS_CHECKS[field](field, value)


def _desired(params, fields, checks):
    _package()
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
    """``tcp:IP[:PORT]`` or ``serial:PORT[@BAUD]``, read as the command line reads it; raises
    ValueError with the command line's message."""
    names = _package().names
    if not isinstance(value, str):
        raise ValueError('reader "%s": not a reader name: use tcp:IP[:PORT] or serial:PORT[@BAUD]' % (value,))
    names.parse_name(value)
    return value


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
            'Debian package python3-quennet on the host that runs the task (the control node, or '
            'the host named by delegate_to), or set PYTHONPATH to the python/ folder of the quennet '
            'sources for the task (see "Installing for Ansible" in the quennet README)' % sys.executable)


def missing_library_message(error):
    return ('the quennet library could not be loaded on this host (%s): install the Debian '
            'package libquennet1, or name the library file with the module option library or '
            'the environment variable QUENNET_LIBRARY (see "Installing for Ansible" in the '
            'quennet README)' % error)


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
        mac = self.step('MAC read', r.read_parameters, memory.MAC_PARAMETER, memory.MAC_PARAMETER_SIZE)
        network = self.step('network block read', r.network)
        destination = self.step('destination read', r.read_parameters,
                                memory.DESTINATION_PARAMETER, memory.DESTINATION_PARAMETER_SIZE)
        port_at = memory.DESTINATION_PORT_PARAMETER - memory.DESTINATION_PARAMETER
        return dict(
            mac=quennet.mac_to_text(mac),
            ip=str(network.ip),
            mask=str(network.mask),
            gateway=str(network.gateway),
            value16=network.value16,
            dest_ip=str(ipaddress.IPv4Address(bytes(destination[:port_at]))),
            dest_port=int.from_bytes(destination[port_at:], 'little'),
        )

    def write_settings(self, current, changes):
        """Writes the fields in *changes* over *current*: only the groups, and for the
        destination only the bytes, that hold a change."""
        r = self._reader
        want = merged(current, changes)
        if 'mac' in changes:
            self.step('MAC write', r.write_parameters, memory.MAC_PARAMETER, quennet.mac_from_text(want['mac']))
        if any(field in changes for field in NETWORK_FIELDS):
            block = quennet.NetworkSettings.from_text(want['ip'], want['mask'], want['gateway'],
                                                      value16=want['value16'])
            self.step('network block write', r.set_network, block)
        if 'dest_ip' in changes:
            packed = ipaddress.IPv4Address(want['dest_ip']).packed
            self.step('destination write', r.write_parameters, memory.DESTINATION_PARAMETER, packed)
        if 'dest_port' in changes:
            # The reader keeps the destination port least significant byte first.
            port = want['dest_port'].to_bytes(memory.DESTINATION_PORT_SIZE, 'little')
            self.step('destination write', r.write_parameters, memory.DESTINATION_PORT_PARAMETER, port)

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


class ConvergeFailed(Exception):
    """A reader that cannot be brought to the desired state although every step went through:
    settings it does not report after the write, or a check that refused the change; *result*
    is what the task returns beside its message."""

    def __init__(self, message, result):
        super(ConvergeFailed, self).__init__(message)
        self.result = result


def converge_session(session, desired, key, label, read, write, read_back, check_mode=False, diff=False,
                     check=None, strict=False, warn=None):
    """Brings one reader to *desired*: *read(session)* what it holds, write with
    *write(session, before, wanted)* only the fields that differ (nothing in check mode), read
    them back with *read_back(session, fields)*. With *check(before, desired)*, a change is
    checked first: each finding goes to *warn*, or with *strict* refuses the change with
    nothing written. Returns the result: the settings after the run under *key*, the changes,
    the findings, and before and after when *diff*; raises ConvergeFailed naming what did not
    take or what the check found, StepFailed when a step fails."""
    before = read(session)
    changes = differences(before, desired)
    result = dict(changed=bool(changes), changes=dict((k, list(v)) for k, v in changes.items()))
    findings = check(before, desired) if check is not None and changes else []
    if findings and strict:
        raise ConvergeFailed("%s: strict: the settings as they would stand cannot work on the reader's network, "
                             "nothing was written: %s" % (session.name, '; '.join(findings)),
                             dict(result, changed=False, findings=findings))
    if findings:
        result['findings'] = findings
        for finding in findings:
            warn(finding)
    if changes and not check_mode:
        write(session, before, dict((field, want) for field, (have, want) in changes.items()))
        after = merged(before, read_back(session, changes))
        missing = not_taken(after, desired)
        if missing:
            result[key] = after
            result.update(failed_step='read back', not_taken=missing)
            raise ConvergeFailed('%s: %s that did not take: %s' % (session.name, label, ', '.join(missing)), result)
    else:
        after = merged(before, desired)
    result[key] = after
    if diff:
        result['diff'] = dict(before=before, after=after)
    return result


def converge(module, desired, key, label, read, write, read_back, check=None):
    """Runs a desired-state task on the task's reader (see converge_session, with the task's
    strict option and Ansible's warnings) and ends it."""
    def configure(session):
        try:
            return converge_session(session, desired, key, label, read, write, read_back,
                                    check_mode=module.check_mode, diff=module._diff, check=check,
                                    strict=bool(module.params.get('strict')), warn=module.warn)
        except ConvergeFailed as error:
            module.fail_json(msg=str(error), **error.result)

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
