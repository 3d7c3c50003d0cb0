"""The module's help held to what the module does: every function documents
itself, help(omniremap.convert) explains every kind the module knows with the
shapes and face orders convert() really gives, and read() and write() name
every format. A kind, format or layout added to the library without its
help fails here."""
import re

import numpy as np
import pytest

import omniremap

FUNCTIONS = [
    "convert",
    "read",
    "write",
    "read_bytes",
    "write_bytes",
    "file_names",
    "is_linear",
    "lighting",
    "set_memory_limit",
    "memory_limit",
]
CLASSES = ["Plan"]


def test_every_function_has_a_docstring_that_starts_with_its_signature():
    public = [n for n in dir(omniremap) if not n.startswith("_") and callable(getattr(omniremap, n))]
    assert sorted(public) == sorted(FUNCTIONS + CLASSES)
    for name in FUNCTIONS + CLASSES:
        doc = getattr(omniremap, name).__doc__
        assert doc and doc.startswith(name + "("), name
        assert len(doc.splitlines()) > 4, name
        assert f"omniremap.{name}(" in omniremap.__doc__, name


def kind_entries():
    """The entries of the kinds section of convert's help: (codes, text)."""
    doc = omniremap.convert.__doc__
    section = doc[doc.index("Map kinds"):doc.index("Arrays and values")]
    entries = []
    for line in section.splitlines()[1:]:
        head = re.match(r"    ((?:[a-z]+, )*[a-z]+)\s{2,}(.*)", line)
        if head:
            entries.append((head.group(1).split(", "), head.group(2)))
        elif entries and line.startswith("     "):
            entries[-1] = (entries[-1][0], entries[-1][1] + " " + line.strip())
    return entries


def test_convert_explains_every_kind():
    codes = [c for entry, _ in kind_entries() for c in entry]
    assert sorted(codes) == sorted(omniremap.kinds)


def face_order(kind):
    """The face names of a six-file kind, in the order of its files."""
    names = omniremap.file_names("x", kind, "pfm")
    return ", ".join(re.match(r"x[._](\w+)\.pfm", n).group(1) for n in names)


@pytest.mark.parametrize("kind", ["c", "u", "i", "cg"])
def test_the_face_order_given_is_that_of_the_files(kind):
    text = next(t for codes, t in kind_entries() if kind in codes)
    order = face_order(kind)
    assert order in text
    assert order in " ".join(omniremap.read.__doc__.split())


def test_the_shapes_given_are_those_convert_makes():
    # Every "AN x BN" of an entry, height x width, against the result of a
    # conversion at N = 4; "(cs)" after a shape ties it to one kind.
    n = 4
    source = np.zeros((16, 32, 3), np.float32)
    checked = set()
    for codes, text in kind_entries():
        for a, b, only in re.findall(r"(\d*)N x (\d*)N(?: \((\w+)\))?", text):
            for kind in ([only] if only else codes):
                if kind in ("b", "m", "r"):
                    continue
                got = omniremap.convert(source, "p", kind, size=n)
                shape = got[0].shape if isinstance(got, list) else got.shape
                assert shape[:2] == (int(a or 1) * n, int(b or 1) * n), (kind, text)
                checked.add(kind)
    # p and the camera kinds take width= and height=, not a face size.
    by_width = ("p", "b", "m", "r", "persp", "fish", "dfish", "cyl", "merc", "sg", "oct")
    assert checked == {k for k in omniremap.kinds if k not in by_width}


def test_read_and_write_name_every_format():
    for fmt in omniremap.formats:
        assert f'"{fmt}"' in omniremap.read.__doc__, fmt
        assert f'"{fmt}"' in omniremap.write.__doc__, fmt

