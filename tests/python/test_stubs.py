"""The type stubs describe the module as it is: the same names, the same members."""

import ast
import inspect
import pathlib

import mvlcore

STUB = pathlib.Path(mvlcore.__file__).with_name("__init__.pyi")


def stub_tree():
    return ast.parse(STUB.read_text())


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_the_stub_names_every_public_name_of_the_module():
    tree = stub_tree()
    defined = set()
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            defined.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            defined.add(node.target.id)
    assert public(defined) == public(dir(mvlcore)) - {"annotations"}


def test_the_stub_lists_every_member_of_each_class():
    for node in stub_tree().body:
        if not isinstance(node, ast.ClassDef):
            continue
        cls = getattr(mvlcore, node.name)
        stubbed = set()
        for item in node.body:
            if isinstance(item, ast.FunctionDef):
                stubbed.add(item.name)
            elif isinstance(item, ast.AnnAssign):
                stubbed.add(item.target.id)
        own = set()
        for name in dir(cls):
            if name.startswith("_") or (issubclass(cls, BaseException) and
                                        hasattr(BaseException, name)):
                continue
            own.add(name)
        if cls is mvlcore.Error:
            own |= {"path", "code", "version"}  # set on the instances
        assert public(stubbed) == own, node.name


def test_every_function_and_class_has_a_docstring():
    for name in public(dir(mvlcore)):
        item = getattr(mvlcore, name)
        if inspect.isclass(item) or callable(item):
            assert (item.__doc__ or "").strip(), name
