"""What the module's tests share: the library's own calls to compare with, and the project's
files."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE = pathlib.Path(os.environ.get("TERRAX_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


@pytest.fixture(scope="session")
def source() -> pathlib.Path:
    return SOURCE


@pytest.fixture(scope="session")
def reference():
    """reference(call, arithmetic, a, b): the library's array call in C++ on the points (a[i],
    b[i]); forward gives (x, y), inverse (lon, lat, status)."""
    program = os.environ.get("TERRAX_REFERENCE")
    if not program:
        pytest.skip("TERRAX_REFERENCE (the build's terrax_python_reference) is not set")

    def run(call, arithmetic, a, b):
        pairs = np.column_stack([np.ravel(a), np.ravel(b)]).astype(np.float64)
        done = subprocess.run(
            [program, call, arithmetic], input=pairs.tobytes(), capture_output=True, check=True
        )
        columns = 2 if call == "forward" else 3
        out = np.frombuffer(done.stdout, dtype=np.float64).reshape(-1, columns)
        shape = np.shape(a)
        if call == "forward":
            return out[:, 0].reshape(shape), out[:, 1].reshape(shape)
        return (
            out[:, 0].reshape(shape),
            out[:, 1].reshape(shape),
            out[:, 2].astype(np.uint8).reshape(shape),
        )

    return run


def bits(a):
    """The bit patterns of float64 values, so that equality means bit for bit (NaN and -0 too)."""
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64)
