"""The package as editors, type checkers and an installation see it."""

import ast
import inspect
import os
import pathlib
import subprocess
import sys

import pytest

import terrax

PACKAGE = pathlib.Path(terrax.__file__).parent


def stub():
    return ast.parse((PACKAGE / "__init__.pyi").read_text())


def test_the_stubs_declare_what_the_module_has():
    tree = stub()
    names = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.setdefault(node.name, node)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = node
    assert set(terrax.__all__) <= set(names)

    # Every function's parameters, by name and kind, in the stub as in the module.
    for name in ("forward", "inverse", "read_xy", "write_xy", "write_data"):
        runtime = inspect.signature(getattr(terrax, name))
        for node in tree.body:
            if isinstance(node, ast.FunctionDef) and node.name == name:
                declared = [a.arg for a in node.args.args] + [a.arg for a in node.args.kwonlyargs]
                assert declared == list(runtime.parameters), name
                keyword_only = [a.arg for a in node.args.kwonlyargs]
                assert keyword_only == [
                    p.name for p in runtime.parameters.values() if p.kind == p.KEYWORD_ONLY
                ], name

    # The statuses, by name and value.
    status = names["Status"]
    declared = {
        n.targets[0].id: n.value.value
        for n in status.body
        if isinstance(n, ast.Assign) and isinstance(n.value, ast.Constant)
    }
    assert declared == {s.name: s.value for s in terrax.Status}


def test_every_public_call_has_a_docstring():
    for name in terrax.__all__:
        value = getattr(terrax, name)
        if callable(value):
            assert inspect.getdoc(value) and len(inspect.getdoc(value)) > 80, name
    assert "NO_SOLUTION" in terrax.Status.__doc__
    assert (PACKAGE / "py.typed").exists()


def test_cmake_install_puts_the_package_on_the_prefixs_python_path(tmp_path):
    build = os.environ.get("TERRAX_BUILD_DIR")
    if not build:
        pytest.skip("TERRAX_BUILD_DIR (the build tree) is not set")
    prefix = tmp_path / "prefix"
    subprocess.run(
        ["cmake", "--install", build, "--prefix", str(prefix)],
        check=True,
        capture_output=True,
    )
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    site = prefix / "lib" / version / "site-packages"
    for name in ("__init__.py", "__init__.pyi", "py.typed"):
        assert (site / "terrax" / name).is_file()
    done = subprocess.run(
        [sys.executable, "-c", "import terrax; print(terrax.__file__); print(terrax.forward(40, 0))"],
        env={**os.environ, "PYTHONPATH": str(site)},
        cwd=tmp_path,
        check=True,
        capture_output=True,
        text=True,
    )
    assert done.stdout.splitlines()[0].startswith(str(site))
