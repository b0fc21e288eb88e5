# -*- coding: utf-8 -*-
# Copyright (c) Quennet developers
# MIT License (see LICENSE)
"""Lets plain pytest import the collection as Ansible does: through Ansible's collection
loader, rooted at the folder that holds ansible_collections/."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

from ansible.utils.collection_loader._collection_finder import _AnsibleCollectionFinder

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..', '..', '..'))
_AnsibleCollectionFinder(paths=[ROOT])._install()  # pylint: disable=protected-access
