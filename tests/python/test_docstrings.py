"""The package reads as its own reference (help(), pydoc): every public name is documented.

Classes, functions, methods and properties need a docstring of their own (a dataclass's
generated signature line does not count); the fields of a record and the package's constants,
which cannot carry one, need to be named in their class's or the package's docstring."""

from __future__ import annotations

import dataclasses
import inspect
import pydoc
import re
from typing import Any, List

import quennet


def own_doc(obj: Any) -> str:
    doc = obj.__dict__.get("__doc__") if inspect.isclass(obj) else getattr(obj, "__doc__", None)
    doc = (doc or "").strip()
    # dataclasses write "Name(field: type, ...)" where a class has no docstring
    if inspect.isclass(obj) and doc.startswith(obj.__name__ + "("):
        return ""
    return doc


def named_in(name: str, text: str) -> bool:
    return re.search(rf"\b{re.escape(name)}\b", text) is not None


def public_members(cls: type) -> List[str]:
    return [name for name in vars(cls) if not name.startswith("_")]


def undocumented() -> List[str]:
    missing = []
    package_doc = quennet.__doc__ or ""
    if not package_doc.strip():
        missing.append("quennet")
    for name in quennet.__all__:
        obj = getattr(quennet, name)
        if not (inspect.isclass(obj) or callable(obj)):
            if not named_in(name, package_doc):
                missing.append(name)
            continue
        if not own_doc(obj):
            missing.append(name)
        if not inspect.isclass(obj):
            continue
        fields = {field.name for field in dataclasses.fields(obj)} if dataclasses.is_dataclass(obj) else set()
        for field in fields:
            if not named_in(field, own_doc(obj)):
                missing.append(f"{name}.{field}")
        for member in public_members(obj):
            if member in fields:
                continue
            value = vars(obj)[member]
            if isinstance(value, (staticmethod, classmethod)):
                value = value.__func__
            if isinstance(value, property):
                value = value.fget
            if callable(value) and not own_doc(value):
                missing.append(f"{name}.{member}")
    return missing


def test_every_public_name_is_documented() -> None:
    assert undocumented() == []


def test_the_check_sees_a_missing_docstring() -> None:
    # The check itself: a method without a docstring on a public class is reported.
    def bare(self: quennet.Reader) -> None:
        pass

    setattr(quennet.Reader, "bare_for_test", bare)
    try:
        assert "Reader.bare_for_test" in undocumented()
    finally:
        delattr(quennet.Reader, "bare_for_test")


def test_pydoc_renders_the_reader_with_its_methods() -> None:
    text = pydoc.render_doc(quennet.Reader, renderer=pydoc.TextDoc())
    for method in ("settings", "set_network", "tag_read", "close"):
        doc = inspect.getdoc(getattr(quennet.Reader, method))
        assert doc is not None and doc.splitlines()[0] in text
