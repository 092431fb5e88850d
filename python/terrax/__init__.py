"""The Orvanta world-map projection: geographic degrees to sheet millimetres and back.

Central meridian 40 deg E, origin on the Equator, scale 1 : 48 000 000; x east and y north in
millimetres on the printed sheet. The map runs from longitude -140 to 220 and latitude -90 to 90.

Every call takes scalars or array-likes of any shape (broadcast against each other as NumPy
does) and gives float64 results of the broadcast shape; scalars in give Python scalars out. The
work runs in C++ with the GIL released, on ``threads`` threads (default: every core), so the
calls can be given chunk by chunk to Dask (``dask.array.map_blocks``): they keep no state.

Three arithmetics, chosen per call:

``"precise"``
    IEEE double throughout; the inverse by Newton's method to the accuracy of double,
    longitudes in [-140, 220].
``"x87"``
    The numbers of TERRAX87, bit for bit (80-bit extended within each expression).
``"real48"``
    The numbers of TERRAXON, bit for bit (the 6-byte software real).

Where a point has no numbers (a failed solve, a point outside the map, a non-finite input) the
coordinates are NaN and :class:`Status` says why.
"""

from __future__ import annotations

import enum
import os
from typing import Any, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _terrax

__all__ = [
    "Status",
    "FileError",
    "forward",
    "inverse",
    "read_xy",
    "write_xy",
    "write_data",
    "ARITHMETICS",
    "__version__",
]

__version__: str = _terrax.version()

#: The names of the three arithmetics.
ARITHMETICS: Tuple[str, ...] = ("precise", "x87", "real48")


def _status_class() -> Any:
    table = _terrax.statuses()
    cls = enum.IntEnum("Status", [(name, value) for name, value, _, _ in table], module=__name__)
    for name, _, description, error in table:
        member = cls[name]
        member.description = description
        member.runtime_error = error
    cls.__doc__ = (
        "What became of one point of inverse(); its values are those of the status arrays "
        "(uint8).\n\n"
        + "\n".join(f"{name} ({value}): {description}" for name, value, description, _ in table)
        + "\n\nEach member's ``description`` is that text; ``runtime_error`` is the run-time "
        "error number the program reports for it (205, 200, 207) or 0."
    )
    return cls


Status = _status_class()


class FileError(OSError):
    """An X/Y or data file that could not be opened, read or written, or a token that is no number.

    ``str(error)`` is ``"file:line:column: reason"`` without the parts that are 0. The attributes
    ``path``, ``line`` (1-based, 0 for the file as a whole), ``column`` (1-based, 0 when not
    known) and ``reason`` hold the parts.
    """

    path: str = ""
    line: int = 0
    column: int = 0
    reason: str = ""


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be an int or None, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    return int(threads)


def _arithmetic(arithmetic: str) -> str:
    if not isinstance(arithmetic, str):
        raise TypeError(f"arithmetic must be a str, not {type(arithmetic).__name__}")
    if arithmetic not in ARITHMETICS:
        raise ValueError(f"arithmetic must be 'precise', 'x87' or 'real48', not {arithmetic!r}")
    return arithmetic


def _coordinates(name: str, value: Any) -> np.ndarray:
    array = np.asarray(value)
    if array.dtype.kind in "iuf":
        return array.astype(np.float64, copy=False)
    if array.dtype.kind == "O":
        try:
            return array.astype(np.float64)
        except (TypeError, ValueError) as error:
            raise TypeError(f"{name} must hold real numbers: {error}") from None
    raise TypeError(f"{name} must hold real numbers, not {array.dtype}")


def _pair(names: Tuple[str, str], a: Any, b: Any) -> Tuple[np.ndarray, np.ndarray, bool]:
    """The two coordinates as C-contiguous float64 arrays of one shape, and whether both were
    scalars."""
    first = _coordinates(names[0], a)
    second = _coordinates(names[1], b)
    try:
        first, second = np.broadcast_arrays(first, second)
    except ValueError:
        raise ValueError(
            f"{names[0]} and {names[1]} have shapes {first.shape} and {second.shape}, "
            "which do not broadcast together"
        ) from None
    scalar = first.ndim == 0
    return np.ascontiguousarray(first), np.ascontiguousarray(second), scalar


def forward(
    lon: Any, lat: Any, arithmetic: str = "precise", *, threads: Optional[int] = None
) -> Tuple[Any, Any]:
    """Geographic degrees to sheet millimetres: ``(x, y) = forward(lon, lat)``.

    lon, lat
        Degrees east and north: numbers or array-likes of shapes that broadcast together.
    arithmetic
        ``"precise"`` (the default), ``"x87"`` or ``"real48"``.
    threads
        Threads that share the work (default: every core); a small array uses fewer.

    Returns float64 arrays of the broadcast shape, or two floats for two scalars. NaN where the
    point is outside the domain: a coordinate that is not finite, a latitude beyond +-90 (in
    precise), or a failure of the faithful arithmetic (overflow, invalid operation). In precise
    any finite longitude is carried into [-140, 220] (400 is 40); x87 and real48 take the
    longitude as it stands, as the programs do.
    """
    a = _arithmetic(arithmetic)
    lon_a, lat_a, scalar = _pair(("lon", "lat"), lon, lat)
    x, y = _terrax.forward(a, lon_a, lat_a, _threads(threads))
    if scalar:
        return float(x), float(y)
    return x, y


def inverse(
    x: Any, y: Any, arithmetic: str = "precise", *, threads: Optional[int] = None
) -> Tuple[Any, Any, Any]:
    """Sheet millimetres to geographic degrees: ``(lon, lat, status) = inverse(x, y)``.

    x, y
        Millimetres east of the central meridian and north of the Equator: numbers or
        array-likes of shapes that broadcast together.
    arithmetic
        ``"precise"`` (the default), ``"x87"`` or ``"real48"``.
    threads
        Threads that share the work (default: every core); a small array uses fewer.

    Returns lon and lat as float64 arrays of the broadcast shape and status as a uint8 array of
    :class:`Status` values (``status == terrax.Status.OK``), or two floats and a Status for two
    scalars. With OK and NO_SOLUTION the coordinates hold numbers (a NO_SOLUTION point keeps the
    numbers the program would print, although its image misses the target); with every other
    status they are NaN.

    precise solves to the accuracy of double, longitudes in [-140, 220], and gives OUTSIDE_MAP
    for a target that is not the image of a point of the map. x87 and real48 repeat the
    programs' solver bit for bit, their stops included (ITERATION_LIMIT, OVERFLOW, ...), and
    give longitudes beyond 180 less 360, as the programs show them.
    """
    a = _arithmetic(arithmetic)
    x_a, y_a, scalar = _pair(("x", "y"), x, y)
    lon, lat, status = _terrax.inverse(a, x_a, y_a, _threads(threads))
    if scalar:
        return float(lon), float(lat), Status(int(status))
    return lon, lat, status


PathLike = Union[str, "os.PathLike[str]"]


def _path(path: Any) -> str:
    return os.fsdecode(os.fspath(path))


def _segments(segments: Any) -> List[np.ndarray]:
    if isinstance(segments, np.ndarray):
        raise TypeError("segments must be a sequence of (n, 2) arrays, not one array")
    out = []
    for k, segment in enumerate(segments):
        points = _coordinates(f"segment {k}", segment)
        if points.size == 0:
            points = points.reshape(0, 2)
        if points.ndim != 2 or points.shape[1] != 2:
            raise ValueError(f"segment {k} has shape {points.shape}, not (n, 2)")
        out.append(np.ascontiguousarray(points))
    return out


def read_xy(path: PathLike, arithmetic: str = "precise") -> List[np.ndarray]:
    """The line segments of an X/Y file, each an ``(n, 2)`` float64 array of x and y in sheet
    millimetres.

    Each point line holds x and y; a line whose first number is -9999 ends a segment. A segment
    of more than 7999 points comes in pieces, each next piece starting again at the last point of
    the one before; points after the last terminator are dropped. The numbers are read by the
    arithmetic's reader: in x87 and real48 they are the values the programs keep (6-byte reals),
    so that ``write_data`` of the result repeats the programs' files byte for byte.

    Raises FileError when the file cannot be read or a token is no number (its line and column).
    """
    return _terrax.read_xy(_path(path), _arithmetic(arithmetic))


def write_xy(path: PathLike, segments: Sequence[Any], *, decimals: Optional[int] = None) -> None:
    """Writes line segments (each an ``(n, 2)`` array-like of x and y in millimetres) as an X/Y
    file: a line ``x y`` per point, ``-9999`` after each segment, CR LF line ends.

    The numbers are the shortest text that reads back as the same double (``read_xy`` gives the
    segments back exactly), or have ``decimals`` (0 to 30) decimals. Raises ValueError, before
    the segment is written, for a coordinate that is not finite or an x whose text is -9999
    (which would end the segment); FileError when the file cannot be written.
    """
    if decimals is not None and not 0 <= decimals <= 30:
        raise ValueError(f"decimals must be 0 to 30, not {decimals}")
    _terrax.write_xy(_path(path), _segments(segments), decimals)


def write_data(
    path: PathLike,
    segments: Sequence[Any],
    kind: str = "ascii",
    arithmetic: str = "x87",
    *,
    threads: Optional[int] = None,
) -> None:
    """Converts line segments in sheet millimetres (as ``read_xy`` gives them) to geographic
    coordinates and writes them as the programs write their data files, byte for byte.

    kind
        ``"ascii"`` (longitude and latitude per line, ``   -9999`` after each segment) or
        ``"atlas"`` (the ATLAS layout ``(10F8.2)``, latitude and longitude pairs).
    arithmetic
        ``"x87"`` (TERRAX87, the default) or ``"real48"`` (TERRAXON); ``"precise"`` converts
        and writes in double.

    A segment holds at most 7999 points (ValueError otherwise). NO_SOLUTION points are written
    with their numbers, as the programs write them. Every point is converted before the file is
    created: a point on which the program would stop (any other status) raises ValueError naming
    its segment and point, and no file is written. FileError when the file cannot be written.
    """
    if kind not in ("ascii", "atlas"):
        raise ValueError(f"kind must be 'ascii' or 'atlas', not {kind!r}")
    _terrax.write_data(
        _path(path), _segments(segments), kind, _arithmetic(arithmetic), _threads(threads)
    )
