# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Many readers in one task: a site's readers, from its inventory files or a list, each on a
link of its own, `jobs` of them at once, as `quennet fleet` runs a fleet. One reader's failure
fails that reader only: every other reader still runs, and the task then fails listing the
readers that failed.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from concurrent.futures import ThreadPoolExecutor

from ansible_collections.quennet.readers.plugins.module_utils.reader import (
    ANY_ADDRESS, HAS_QUENNET, QUENNET_IMPORT_ERROR, SETTINGS_FIELDS, ConvergeFailed, LibraryMissing, Session,
    StepFailed, check_link, check_setting, missing_library_message, missing_package_message, number, quennet)

# The options every site module takes, beside its own.
SITE_ARGS = dict(
    inventory=dict(type='list', elements='path'),
    readers=dict(type='list', elements='dict'),
    jobs=dict(type='int', default=16),
    library=dict(type='path'),
)
SITE_REQUIRED_ONE_OF = [('inventory', 'readers')]

# As many readers at once as the command line's fleet allows.
MAX_JOBS = 1024


class SiteReader(object):
    """One reader of the site: its name, the link parameters a Session takes, and its own
    settings cells (the inventory's, or the list entry's), checked."""

    def __init__(self, name, reader, address, cells, library):
        self.name = name
        self.params = dict(reader=reader, address=address, library=library)
        self.cells = cells


def _cells(entry, where):
    cells = {}
    for field in SETTINGS_FIELDS:
        value = entry.get(field)
        if value is None or value == '':
            continue
        try:
            cells[field] = check_setting(field, value)
        except ValueError as error:
            raise ValueError('%s: %s' % (where, error))
    return cells


def _listed_reader(entry, at, library):
    """A `readers` entry: a dict with name (or inventory_hostname, as a host's hostvars have it),
    reader, and optionally address and settings; any other key is ignored."""
    where = 'readers[%d]' % at
    name = entry.get('name', entry.get('inventory_hostname'))
    if not isinstance(name, str) or not name:
        raise ValueError('%s: no name (give name, or the hostvars of an inventory host)' % where)
    where = '%s (%s)' % (where, name)
    if 'reader' not in entry:
        raise ValueError('%s: no reader' % where)
    address = entry.get('address', ANY_ADDRESS)
    try:
        check_link(dict(reader=entry['reader'], address=address))
    except ValueError as error:
        raise ValueError('%s: %s' % (where, error))
    return SiteReader(name, entry['reader'], number('address', address, 0, 255), _cells(entry, where), library)


def _inventory_readers(path, library):
    """The readers of one inventory file, read by the quennet package's inventory rules."""
    try:
        with open(path, 'rb') as source:
            text = source.read().decode('utf-8')
    except (IOError, OSError) as error:
        raise ValueError('inventory %s: %s' % (path, error.strerror or error))
    except UnicodeDecodeError as error:
        raise ValueError('inventory %s: not UTF-8 text (%s)' % (path, error))
    try:
        entries = quennet.inventory.parse_inventory(text)
    except ValueError as error:
        raise ValueError('%s: %s' % (path, error))
    return [SiteReader(entry.name, entry.reader, entry.addr, dict(entry.settings), library) for entry in entries]


def site_readers(params):
    """Every reader of the task, the inventory files' first, then the list's, each checked;
    raises ValueError naming the first that is not well formed, or a name given twice."""
    readers = []
    for path in params.get('inventory') or []:
        readers.extend(_inventory_readers(path, params.get('library')))
    for at, entry in enumerate(params.get('readers') or []):
        readers.append(_listed_reader(entry, at, params.get('library')))
    seen = set()
    for reader in readers:
        if reader.name in seen:
            raise ValueError('reader %r is named twice' % reader.name)
        seen.add(reader.name)
    if not readers:
        raise ValueError('no readers: the inventory files and the readers list are empty')
    return readers


def run_site(module, work):
    """Runs *work(session, reader)* on every reader of the task, *jobs* at once, each on its own
    link, and ends the task: `readers` holds each reader's result by name (with `failed`, and
    the message and step of a failure); `changed` when any reader changed; failed, listing the
    readers that failed, when any did. Values, the package and the library are checked first,
    before anything is sent."""
    if not HAS_QUENNET:
        module.fail_json(msg=missing_package_message(), exception=QUENNET_IMPORT_ERROR)
    try:
        readers = site_readers(module.params)
        jobs = number('jobs', module.params['jobs'], 1, MAX_JOBS)
        quennet.load_library(module.params.get('library'))
    except ValueError as error:
        module.fail_json(msg=str(error))
    except quennet.LibraryNotFound as error:
        module.fail_json(msg=missing_library_message(error))

    def one(reader):
        try:
            with Session(reader.params) as session:
                result = work(session, reader)
        except StepFailed as error:
            result = dict(changed=False, failed=True, msg=str(error), **error.result())
        except ConvergeFailed as error:
            result = dict(error.result, failed=True, msg=str(error))
        except LibraryMissing as error:
            result = dict(changed=False, failed=True, msg=str(error))
        result.setdefault('failed', False)
        result['reader'] = reader.params['reader']
        result['address'] = reader.params['address']
        return result

    with ThreadPoolExecutor(max_workers=min(jobs, len(readers))) as pool:
        results = dict(zip((reader.name for reader in readers), pool.map(one, readers)))

    changed = any(result.get('changed') for result in results.values())
    outcome = dict(changed=changed, readers=results)
    diffs = [dict(before_header=name, after_header=name, before=result['diff']['before'], after=result['diff']['after'])
             for name, result in results.items() if 'diff' in result]
    if diffs:
        outcome['diff'] = diffs
    failed = [name for name, result in results.items() if result['failed']]
    if failed:
        module.fail_json(msg='%d of %d readers failed: %s' % (
            len(failed), len(results), '; '.join(results[name]['msg'] for name in failed)),
            failed_readers=failed, **outcome)
    module.exit_json(**outcome)
