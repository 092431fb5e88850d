"""read_xy, write_xy and write_data: the X/Y layout, the programs' data files byte for byte, and
the errors with their file, line and column."""

import numpy as np
import pytest

import terrax

from conftest import bits


def test_read_xy_gives_the_segments_as_arrays(tmp_path):
    path = tmp_path / "lines.xy"
    # CR LF, LF and CR line ends; a blank line; a point whose y is on the next line; a y of
    # -9999 (a coordinate); an empty segment; points after the last terminator (dropped).
    path.write_bytes(
        b"1.5 2.5\r\n\r\n-3 4 ignored\n5\r6\n7 -9999\n-9999\n-9999\r\n10 20\r\n-9999\r\n30 40\n"
    )
    segments = terrax.read_xy(path)
    assert [s.shape for s in segments] == [(4, 2), (0, 2), (1, 2)]
    assert all(s.dtype == np.float64 for s in segments)
    np.testing.assert_array_equal(segments[0], [[1.5, 2.5], [-3, 4], [5, 6], [7, -9999]])
    np.testing.assert_array_equal(segments[2], [[10, 20]])


def test_a_long_segment_comes_in_pieces_that_meet(tmp_path):
    path = tmp_path / "long.xy"
    n = 20_000
    path.write_text("".join(f"{i} {i % 7}\n" for i in range(n)) + "-9999\n")
    pieces = terrax.read_xy(str(path))
    assert [len(p) for p in pieces] == [7999, 7999, 4004]
    for before, after in zip(pieces, pieces[1:]):
        np.testing.assert_array_equal(before[-1], after[0])
    assert pieces[-1][-1, 0] == n - 1


def test_the_faithful_readers_keep_the_programs_six_byte_reals(tmp_path):
    path = tmp_path / "one.xy"
    path.write_text("0.1 123.456789012345\n-9999\n")
    precise = terrax.read_xy(path)[0]
    assert precise[0, 0] == 0.1
    for arithmetic in ("x87", "real48"):
        kept = terrax.read_xy(path, arithmetic)[0]
        # 40 significant bits: close to the decimal, not the nearest double.
        assert kept[0, 0] != 0.1 and abs(kept[0, 0] - 0.1) < 1e-12
        mantissa = bits(kept).astype(np.uint64) & np.uint64((1 << 52) - 1)
        assert (mantissa & np.uint64((1 << 13) - 1) == 0).all()


@pytest.mark.parametrize(
    "text, line, column",
    [
        (b"1 2\n3 x4\n-9999\n", 2, 3),
        (b"1 2\r\n\r\n1.2.3 4\r\n-9999\r\n", 3, 1),
    ],
)
def test_a_token_that_is_no_number_names_its_line_and_column(tmp_path, text, line, column):
    path = tmp_path / "bad.xy"
    path.write_bytes(text)
    with pytest.raises(terrax.FileError) as caught:
        terrax.read_xy(path)
    error = caught.value
    assert (error.path, error.line, error.column) == (str(path), line, column)
    assert str(error).startswith(f"{path}:{line}:{column}: ")
    assert error.reason in str(error)


def test_a_file_that_cannot_be_opened_is_an_os_error(tmp_path):
    with pytest.raises(OSError) as caught:
        terrax.read_xy(tmp_path / "missing.xy")
    assert isinstance(caught.value, terrax.FileError)
    assert caught.value.line == 0 and str(tmp_path / "missing.xy") in str(caught.value)
    with pytest.raises(terrax.FileError):
        terrax.write_xy(tmp_path / "no-such-dir" / "out.xy", [])
    with pytest.raises(terrax.FileError):
        terrax.write_data(tmp_path / "no-such-dir" / "out.DAT", [])


def test_write_xy_reads_back_exactly(tmp_path):
    rng = np.random.default_rng(11)
    segments = [rng.uniform(-400, 400, (50, 2)), np.empty((0, 2)), [[0.1 + 0.2, -9999.0]]]
    path = tmp_path / "out.xy"
    terrax.write_xy(path, segments)
    assert path.read_bytes().endswith(b"0.30000000000000004 -9999\r\n-9999\r\n")
    back = terrax.read_xy(path)
    assert len(back) == 3
    for written, read in zip(segments, back):
        np.testing.assert_array_equal(bits(np.reshape(written, (-1, 2))), bits(read))
    terrax.write_xy(path, [[[1.005, 2]]], decimals=2)
    assert path.read_bytes() == b"1.00 2.00\r\n-9999\r\n"


@pytest.mark.parametrize(
    "segments, match",
    [
        ([[[float("nan"), 1]]], "not finite"),
        ([[[1, 2]], [[-9999, 1]]], "segment 1: .*-9999"),
        ([np.zeros((3, 3))], r"shape \(3, 3\)"),
        (np.zeros((1, 2, 2)), "sequence of"),
    ],
)
def test_write_xy_refuses_points_that_would_not_read_back(tmp_path, segments, match):
    with pytest.raises((ValueError, TypeError), match=match):
        terrax.write_xy(tmp_path / "out.xy", segments)


@pytest.mark.parametrize("arithmetic", ["x87", "real48"])
@pytest.mark.parametrize("kind", ["ascii", "atlas"])
def test_write_data_repeats_the_programs_files(source, tmp_path, arithmetic, kind):
    segments = terrax.read_xy(source / "data" / "land110m.xy", arithmetic)
    out = tmp_path / "land110m.DAT"
    terrax.write_data(out, segments, kind, arithmetic)
    expected = source / "tests" / "fixtures" / "conversion" / f"land110m-{kind}.DAT"
    assert out.read_bytes() == expected.read_bytes()


def test_write_data_writes_the_inverse_in_its_own_arithmetic(tmp_path):
    x, y = np.meshgrid(np.linspace(-250, 250, 9), np.linspace(-120, 120, 5))
    points = np.column_stack([x.ravel(), y.ravel()])
    for arithmetic in ("x87", "real48", "precise"):
        out = tmp_path / f"{arithmetic}.DAT"
        terrax.write_data(out, [points[:20], points[20:]], "ascii", arithmetic)
        lon, lat, status = terrax.inverse(points[:, 0], points[:, 1], arithmetic)
        assert np.isin(status, [terrax.Status.OK, terrax.Status.NO_SOLUTION]).all()
        lines = [f"{a:8.2f}  {b:8.2f}".encode() for a, b in zip(lon, lat)]
        expected = lines[:20] + [b"   -9999"] + lines[20:] + [b"   -9999", b""]
        assert out.read_bytes().split(b"\r\n") == expected


# Beyond the pole line the two programs' stalled solves end at different points: each arithmetic
# writes its own program's numbers (no solution, written all the same).
@pytest.mark.parametrize(
    "arithmetic, line", [("x87", b"    0.00    116.76"), ("real48", b"   -0.00    119.46")]
)
def test_write_data_writes_each_programs_stalled_solve(tmp_path, arithmetic, line):
    out = tmp_path / "stall.DAT"
    terrax.write_data(out, [[[30, 280]]], "ascii", arithmetic)
    assert out.read_bytes() == line + b"\r\n   -9999\r\n"


def test_write_data_stops_before_writing_on_a_point_the_programs_stop_on(tmp_path):
    out = tmp_path / "out.DAT"
    out.write_bytes(b"kept")
    with pytest.raises(ValueError, match=r"segment 1, point 2 \(x 50.00, y 2000.00\): "):
        terrax.write_data(out, [[[1, 2]], [[3, 4], [5, 6], [50, 2000]]], "ascii", "x87")
    assert out.read_bytes() == b"kept"
    with pytest.raises(ValueError, match="at most 7999"):
        terrax.write_data(out, [np.zeros((8000, 2))])
    with pytest.raises(ValueError, match="kind must be"):
        terrax.write_data(out, [], "csv")
