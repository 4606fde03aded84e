"""Shared fixtures of the mvlcore package tests: the data folders, damaged copies of the golden
files, and the library's C interface through ctypes for comparisons."""

import ctypes
import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(os.environ.get("MVL_TEST_DATA_DIR", ROOT / "tests" / "data"))
CHARACTERS = DATA / "animation" / "characters"
MAPPINGS = DATA / "animation"
EXAMPLES = ROOT / "examples"


def hero(version, suffix):
    """The golden character file of a version, binary ('chr') or XML ('mchr')."""
    return CHARACTERS / f"heroV{version}.{suffix}"


def edited(tmp_path, source, name, old, new):
    """A copy of a text file with one piece replaced (which must be there)."""
    text = pathlib.Path(source).read_text()
    assert old in text, f"{old!r} not in {source}"
    target = tmp_path / name
    target.write_text(text.replace(old, new, 1))
    return target


def without_skeleton(tmp_path, source, name):
    """A copy of an XML character or mapping file whose skeleton description is a null pointer."""
    text = pathlib.Path(source).read_text()
    start = text.index("<skeletonDescription ")
    end = text.index("</skeletonDescription>") + len("</skeletonDescription>")
    target = tmp_path / name
    target.write_text(text[:start] + '<skeletonDescription pointerID="0"/>' + text[end:])
    return target


def patched(tmp_path, source, name, offset, data):
    """A copy of a binary file with bytes overwritten at offset (a negative offset truncates the
    file to that many bytes from the end instead)."""
    content = bytearray(pathlib.Path(source).read_bytes())
    if data is None:
        content = content[:offset]
    else:
        content[offset:offset + len(data)] = data
    target = tmp_path / name
    target.write_bytes(bytes(content))
    return target


class CInterface:
    """The holder functions of the library's C interface, from the library the package uses."""

    def __init__(self, path):
        lib = ctypes.CDLL(path)
        holder = ctypes.c_void_p
        signatures = {
            "mvlCreateAssetRepartitionHolder": (holder, []),
            "mvlDestroyAssetRepartitionHolder": (None, [holder]),
            "mvlLoadCharacterFile": (ctypes.c_int, [holder, ctypes.c_char_p]),
            "mvlAddRenderInfo": (ctypes.c_int, [holder, ctypes.c_int, ctypes.c_int]),
            "mvlSetAssetRepartitionSeed": (None, [holder, ctypes.c_int]),
            "mvlComputeAssetRepartition": (None, [holder]),
            "mvlGetMeshAssetCountForEntity": (ctypes.c_int, [holder, ctypes.c_int]),
            "mvlGetMeshNameInMeshAssetForEntity": (ctypes.c_char_p,
                                                   [holder, ctypes.c_int, ctypes.c_int]),
            "mvlGetGeometryFileForRenderInfo": (ctypes.c_char_p, [holder, ctypes.c_int]),
            "mvlGetShaderDataAttribute": (ctypes.c_int, [holder, ctypes.c_int, ctypes.c_char_p,
                                                         ctypes.POINTER(ctypes.c_float)]),
        }
        for name, (result, arguments) in signatures.items():
            function = getattr(lib, name)
            function.restype = result
            function.argtypes = arguments
            setattr(self, name, function)

    def crowd(self, files, entities, seed, attributes):
        """Per entity: (mesh names, geometry file, value of each attribute or None) for the
        entities [(character, rendering type)] of a holder given the files and the seed."""
        h = self.mvlCreateAssetRepartitionHolder()
        try:
            for path in files:
                assert self.mvlLoadCharacterFile(h, str(path).encode()) >= 0
            for c, r in entities:
                assert self.mvlAddRenderInfo(h, c, r) >= 0
            self.mvlSetAssetRepartitionSeed(h, seed)
            self.mvlComputeAssetRepartition(h)
            return [self.entity(h, e, attributes) for e in range(len(entities))]
        finally:
            self.mvlDestroyAssetRepartitionHolder(h)

    def entity(self, h, e, attributes):
        names = tuple(self.mvlGetMeshNameInMeshAssetForEntity(h, e, i).decode()
                      for i in range(self.mvlGetMeshAssetCountForEntity(h, e)))
        geometry = self.mvlGetGeometryFileForRenderInfo(h, e)
        values = []
        for name in attributes:
            value = ctypes.c_float()
            found = self.mvlGetShaderDataAttribute(h, e, name.encode(), ctypes.byref(value))
            values.append(value.value if found else None)
        return names, geometry.decode() if geometry is not None else None, tuple(values)


@pytest.fixture(scope="session")
def c_interface():
    path = os.environ.get("MVL_CORE_LIBRARY")
    if not path:
        pytest.skip("MVL_CORE_LIBRARY names no library")
    import mvlcore  # noqa: F401  (loads and initialises the library first)
    return CInterface(path)
