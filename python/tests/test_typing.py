"""The stubs as a type checker reads them: correct use checks clean, a wrong arithmetic does not."""

import pathlib
import subprocess
import sys

import pytest

import terrax

pytest.importorskip("mypy")

# Correct use, then three wrong calls (the lines marked): one run of the checker for both.
USE = """
import pathlib

import numpy as np
import numpy.typing as npt
import terrax

x, y = terrax.forward(130.0, 45.0)
lon, lat, status = terrax.inverse(x, y, "x87")
s: terrax.Status = status
f: float = lon + lat
xs, ys, statuses = terrax.inverse(np.zeros(3), [1.0, 2.0, 3.0], threads=2)
u: npt.NDArray[np.uint8] = statuses
segments = terrax.read_xy("a.xy", "real48")
terrax.write_data("a.DAT", segments, "atlas", "real48")
terrax.write_xy(pathlib.Path("b.xy"), segments, decimals=2)
terrax.inverse(1.0, 2.0, "double")  # wrong
terrax.write_data("a.DAT", [], "csv")  # wrong
terrax.forward(1.0, 2.0, threads="all")  # wrong
"""


def test_the_checker_passes_correct_use_and_finds_wrong_arguments(tmp_path):
    script = tmp_path / "use.py"
    script.write_text(USE)
    package = pathlib.Path(terrax.__file__).parents[1]
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", str(script)],
        env={"MYPYPATH": str(package), "PATH": "/usr/bin:/bin"},
        capture_output=True,
        text=True,
        cwd=tmp_path,
    )
    wrong = [str(n) for n, line in enumerate(USE.splitlines(), 1) if line.endswith("# wrong")]
    found = [line.split(":")[1] for line in done.stdout.splitlines() if ": error:" in line]
    assert found == wrong, done.stdout
