"""forward and inverse: the library's numbers bit for bit, statuses, shapes, dtypes, threads."""

import threading

import numpy as np
import pytest

import terrax
from terrax import Status

from conftest import bits

ARITHMETICS = ["precise", "x87", "real48"]


def sheet_grid():
    """Sheet points over the whole map and beyond its outline (the map is about 835 by 420 mm),
    the axes and the origin included."""
    x, y = np.meshgrid(np.linspace(-600, 600, 49), np.linspace(-320, 320, 33))
    return x, y


def globe_grid():
    lon, lat = np.meshgrid(np.linspace(-200, 400, 61), np.linspace(-95, 95, 39))
    return lon, lat


@pytest.mark.parametrize("arithmetic", ARITHMETICS)
def test_arrays_and_scalars_equal_the_library_bit_for_bit(reference, arithmetic):
    x, y = sheet_grid()
    lon, lat, status = terrax.inverse(x, y, arithmetic)
    rlon, rlat, rstatus = reference("inverse", arithmetic, x, y)
    assert lon.shape == lat.shape == status.shape == x.shape
    assert status.dtype == np.uint8
    np.testing.assert_array_equal(bits(lon), bits(rlon))
    np.testing.assert_array_equal(bits(lat), bits(rlat))
    np.testing.assert_array_equal(status, rstatus)
    assert (status == Status.OK).sum() > x.size // 3  # the grid is mostly on the map

    glon, glat = globe_grid()
    fx, fy = terrax.forward(glon, glat, arithmetic)
    rx, ry = reference("forward", arithmetic, glon, glat)
    np.testing.assert_array_equal(bits(fx), bits(rx))
    np.testing.assert_array_equal(bits(fy), bits(ry))

    # Scalars take the same path point by point: every fifth point of both grids.
    for i in range(0, x.size, 5):
        s = terrax.inverse(float(x.flat[i]), float(y.flat[i]), arithmetic)
        assert isinstance(s[0], float) and isinstance(s[2], Status)
        assert bits(s[:2]).tolist() == bits([rlon.flat[i], rlat.flat[i]]).tolist()
        assert s[2] == rstatus.flat[i]
    for i in range(0, glon.size, 5):
        s = terrax.forward(glon.flat[i], glat.flat[i], arithmetic)
        assert bits(s).tolist() == bits([rx.flat[i], ry.flat[i]]).tolist()


# The off-map points that the programs stop on or return no solution for, and what the precise
# arithmetic says of them.
@pytest.mark.parametrize(
    "x, y, arithmetic, expected",
    [
        (30, 280, "x87", Status.NO_SOLUTION),
        (30, 280, "real48", Status.NO_SOLUTION),
        (30, 280, "precise", Status.OUTSIDE_MAP),
        (40, 280, "real48", Status.OVERFLOW),
        (50, 2000, "x87", Status.ITERATION_LIMIT),
        (50, 2000, "real48", Status.OVERFLOW),
        (50, 2000, "precise", Status.OUTSIDE_MAP),
        (float("nan"), 0, "precise", Status.INVALID_INPUT),
        (0, float("inf"), "precise", Status.INVALID_INPUT),
    ],
)
def test_statuses_of_off_map_points(x, y, arithmetic, expected):
    lon, lat, status = terrax.inverse(x, y, arithmetic)
    assert status is expected
    if expected == Status.NO_SOLUTION:
        # The numbers the program prints, beyond the pole line, beside the status.
        assert 110 < lat < 120 and abs(lon) < 1e-4
    else:
        assert np.isnan(lon) and np.isnan(lat)
    # The same point inside an array gets the same status.
    _, _, statuses = terrax.inverse([100.0, x], [50.0, y], arithmetic)
    assert statuses.tolist() == [Status.OK, expected]


def test_forward_gives_nan_outside_its_domain():
    x, y = terrax.forward(
        [40, 400, 10, 10, float("nan"), float("inf"), 10], [0, 0, 90.5, -91, 10, 10, float("nan")]
    )
    assert x[0] == 0 and y[0] == 0
    assert x[1] == 0 and y[1] == 0  # 400 is 40
    assert np.isnan(x[2:]).all() and np.isnan(y[2:]).all()
    # The faithful arithmetics take 400 as it stands; a NaN is their invalid operation.
    for arithmetic in ("x87", "real48"):
        fx, fy = terrax.forward([400, float("nan")], [0, 0], arithmetic)
        assert fx[0] != 0 and np.isnan(fx[1]) and np.isnan(fy[1])


def test_round_trip_through_the_precise_inverse():
    lon, lat = globe_grid()
    on_map = (lon >= -140) & (lon <= 220) & (np.abs(lat) <= 90)
    x, y = terrax.forward(lon[on_map], lat[on_map])
    back_lon, back_lat, status = terrax.inverse(x, y)
    assert (status == Status.OK).all()
    fx, fy = terrax.forward(back_lon, back_lat)
    assert np.abs(fx - x).max() < 1e-9 and np.abs(fy - y).max() < 1e-9


def test_shapes_broadcast_and_keep_their_layout():
    x = np.arange(24, dtype=np.float64).reshape(2, 3, 4) * 10
    lon, lat, status = terrax.inverse(x, 50.0)
    assert lon.shape == lat.shape == status.shape == (2, 3, 4)
    # A transposed, a strided and a broadcast input give what their contiguous copies give.
    for view in (x.T, x[:, ::2, 1:], np.broadcast_to(x[0, 0], (3, 4))):
        a = terrax.inverse(view, 50.0)
        b = terrax.inverse(np.ascontiguousarray(view), np.full(view.shape, 50.0))
        for got, expected in zip(a, b):
            assert got.shape == view.shape
            np.testing.assert_array_equal(got, expected)
    # A row against a column: the outer product of the points.
    lon, lat = terrax.forward(np.array([[0.0], [40.0]]), np.array([0.0, 10.0, 20.0]))
    assert lon.shape == (2, 3)
    # Empty arrays and 0-d arrays.
    empty = terrax.inverse(np.empty((0, 3)), np.empty((0, 3)))
    assert [a.shape for a in empty] == [(0, 3)] * 3
    scalar = terrax.forward(np.float64(50), np.array(10))
    assert all(isinstance(v, float) for v in scalar)


def test_dtypes_are_converted_or_refused():
    as_float = terrax.forward(np.array([50.0, 60.0], dtype=np.float32), [10, 20])
    as_int = terrax.forward(np.array([50, 60], dtype=np.int16), [10.0, 20.0])
    np.testing.assert_array_equal(as_float[0], as_int[0])
    assert as_float[0].dtype == np.float64
    with pytest.raises(TypeError, match="real numbers"):
        terrax.forward(["50"], [10])
    with pytest.raises(TypeError, match="real numbers"):
        terrax.forward(np.array([1 + 2j]), [10])
    with pytest.raises(TypeError, match="real numbers"):
        terrax.forward([object()], [10])
    # As in NumPy, None in an object array is a missing number: NaN.
    x, y = terrax.forward(np.array([None, 50], dtype=object), 10)
    assert np.isnan(x[0]) and x[1] == terrax.forward(50, 10)[0]


@pytest.mark.parametrize(
    "call, error, match",
    [
        (lambda: terrax.inverse([1, 2, 3], [1, 2]), ValueError, "do not broadcast"),
        (lambda: terrax.inverse(1, 2, "double"), ValueError, "'precise', 'x87' or 'real48'"),
        (lambda: terrax.inverse(1, 2, 3), TypeError, "arithmetic must be a str"),
        (lambda: terrax.inverse(1, 2, threads=0), ValueError, "at least 1"),
        (lambda: terrax.inverse(1, 2, threads=2.0), TypeError, "threads must be an int"),
    ],
)
def test_bad_arguments_raise_clear_errors(call, error, match):
    with pytest.raises(error, match=match):
        call()


@pytest.mark.parametrize("arithmetic", ARITHMETICS)
def test_results_do_not_depend_on_the_threads(arithmetic):
    rng = np.random.default_rng(16)
    n = 40_000 if arithmetic == "precise" else 8_000
    x = rng.uniform(-450, 450, n)
    y = rng.uniform(-230, 230, n)
    one = terrax.inverse(x, y, arithmetic, threads=1)
    for threads in (3, None):
        many = terrax.inverse(x, y, arithmetic, threads=threads)
        for a, b in zip(one, many):
            np.testing.assert_array_equal(bits(a), bits(b))


def test_the_gil_is_released_while_the_points_are_solved():
    x = np.linspace(-400, 400, 1_000_000)
    y = np.linspace(-200, 200, 1_000_000)
    started = threading.Event()
    finished = threading.Event()

    def solve():
        started.set()
        terrax.inverse(x, y, threads=1)
        finished.set()

    worker = threading.Thread(target=solve)
    worker.start()
    started.wait()
    turns = 0
    while not finished.is_set():
        turns += 1
    worker.join()
    # With the GIL held for the whole solve this thread would get a turn or two; released, it
    # loops all the while.
    assert turns > 1000


def test_status_names_values_and_descriptions():
    assert [s.name for s in Status][:3] == ["OK", "OUTSIDE_MAP", "NO_SOLUTION"]
    assert Status.OK == 0 and isinstance(Status.OK, int)
    assert Status.OUTSIDE_MAP.description == "outside the map"
    assert Status.OVERFLOW.runtime_error == 205 and Status.OK.runtime_error == 0
    assert terrax.__version__.count(".") == 2
