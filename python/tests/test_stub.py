"""The type stub held to the module: the names it declares are the module's,
each function's arguments are those its docstring's signature gives, and
convert's keywords are those its help lists. It lies beside the module,
where type checkers look for it."""
import ast
import re
from pathlib import Path

import omniremap

STUB = Path(omniremap.__file__).parent / "omniremap.pyi"


def stub_tree():
    assert STUB.is_file(), f"no stub beside the module: {STUB}"
    return ast.parse(STUB.read_text())


def stub_functions():
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.FunctionDef)}


def parameters(args):
    """(positional names with their defaults as source, keyword-only names,
    whether *args / **kwargs)"""
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + list(args.defaults)
    return ([(a.arg, None if d is None else ast.unparse(d)) for a, d in zip(positional, defaults)],
            [a.arg for a in args.kwonlyargs], args.vararg is not None, args.kwarg is not None)


def stub_classes():
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.ClassDef)}


def test_the_stub_declares_the_module_names():
    public = {n for n in dir(omniremap) if not n.startswith("_")}
    classes = {n for n in public if isinstance(getattr(omniremap, n), type)}
    functions = {n for n in public if callable(getattr(omniremap, n))} - classes
    assert set(stub_functions()) == functions
    assert set(stub_classes()) == classes
    for name, node in stub_classes().items():
        members = {m.name for m in node.body if isinstance(m, ast.FunctionDef)}
        members |= {t.id for m in node.body if isinstance(m, ast.AnnAssign) for t in [m.target]}
        assert members == {n for n in dir(getattr(omniremap, name)) if not n.startswith("_")} | {
            "__init__", "__call__"}, name
    functions |= classes
    values = {t.id for node in stub_tree().body if isinstance(node, ast.AnnAssign) for t in [node.target]}
    assert public - functions <= values and "__version__" in values


def test_each_function_takes_what_its_docstring_says():
    for name, node in stub_functions().items():
        signature = getattr(omniremap, name).__doc__.splitlines()[0]
        documented = ast.parse(f"def {signature}: pass").body[0]
        doc_positional, doc_keywords, _, doc_options = parameters(documented.args)
        positional, keywords, _, _ = parameters(node.args)
        # Defaults the docstring writes as their effect ("rotate=(0, 0, 0)")
        # are None in the module; the names and their order must agree.
        assert [n for n, _ in positional] == [n for n, _ in doc_positional], name
        assert [d is None for _, d in positional] == [d is None for _, d in doc_positional], name
        if doc_options:
            # convert(**options): the stub names every keyword of the help.
            doc = getattr(omniremap, name).__doc__
            listed = re.findall(r"^    (\w+)=", doc, re.M)
            assert listed and sorted(keywords) == sorted(set(listed) - {n for n, _ in positional}), name
        else:
            assert keywords == doc_keywords, name
