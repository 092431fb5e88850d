import enum
import os
from typing import List, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
ARITHMETICS: Tuple[str, ...]

_Arithmetic = Literal["precise", "x87", "real48"]
_Path = Union[str, os.PathLike[str]]
_Scalar = Union[float, int, np.floating, np.integer]
_Array = npt.ArrayLike
_Floats = npt.NDArray[np.float64]

class Status(enum.IntEnum):
    OK = 0
    OUTSIDE_MAP = 1
    NO_SOLUTION = 2
    OVERFLOW = 3
    DIVISION_BY_ZERO = 4
    INVALID_OPERATION = 5
    ITERATION_LIMIT = 6
    CONVERGENCE_PROBLEMS = 7
    SINGULAR_JACOBIAN = 8
    INVALID_INPUT = 9
    description: str
    runtime_error: int

class FileError(OSError):
    path: str
    line: int
    column: int
    reason: str

# Scalars give scalars; every other array-like (which includes scalars to NumPy) gives arrays.
@overload
def forward(  # type: ignore[misc]
    lon: _Scalar, lat: _Scalar, arithmetic: _Arithmetic = ..., *, threads: Optional[int] = ...
) -> Tuple[float, float]: ...
@overload
def forward(
    lon: _Array, lat: _Array, arithmetic: _Arithmetic = ..., *, threads: Optional[int] = ...
) -> Tuple[_Floats, _Floats]: ...
@overload
def inverse(  # type: ignore[misc]
    x: _Scalar, y: _Scalar, arithmetic: _Arithmetic = ..., *, threads: Optional[int] = ...
) -> Tuple[float, float, Status]: ...
@overload
def inverse(
    x: _Array, y: _Array, arithmetic: _Arithmetic = ..., *, threads: Optional[int] = ...
) -> Tuple[_Floats, _Floats, npt.NDArray[np.uint8]]: ...
def read_xy(path: _Path, arithmetic: _Arithmetic = ...) -> List[_Floats]: ...
def write_xy(path: _Path, segments: Sequence[_Array], *, decimals: Optional[int] = ...) -> None: ...
def write_data(
    path: _Path,
    segments: Sequence[_Array],
    kind: Literal["ascii", "atlas"] = ...,
    arithmetic: _Arithmetic = ...,
    *,
    threads: Optional[int] = ...,
) -> None: ...
