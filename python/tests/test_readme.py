"""The README's examples of the module, run as they stand."""

import re
import runpy
import shutil

import pytest


def readme_block(source, after):
    """The first Python block of the README after the line `after`."""
    text = (source / "README.md").read_text()
    start = text.index(after)
    return re.search(r"```python\n(.*?)```", text[start:], re.S).group(1)


def test_the_first_example_runs(source, tmp_path):
    script = tmp_path / "example.py"
    script.write_text(readme_block(source, "## The Python module"))
    names = runpy.run_path(str(script))
    assert names["on_map"].shape == (401, 801) and names["on_map"].any()


def test_the_geopandas_example_writes_a_geopackage_of_the_segments(source, tmp_path, monkeypatch):
    geopandas = pytest.importorskip("geopandas")
    (tmp_path / "data").mkdir()
    shutil.copy(source / "data" / "land110m.xy", tmp_path / "data")
    script = tmp_path / "example.py"
    script.write_text(readme_block(source, "### From an X/Y file to GeoPandas"))
    monkeypatch.chdir(tmp_path)
    runpy.run_path(str(script))

    land = geopandas.read_file(tmp_path / "land110m.gpkg", layer="land")
    # 307 of the file's 5123 points lie beyond the map's western edge and are left out, and with
    # them 10 of its 126 segments, which lie wholly there.
    assert len(land) == 116
    assert land["points"].sum() == 5123 - 307
    assert land.crs.to_epsg() == 4326
    west, south, east, north = land.total_bounds
    assert -180 <= west < -170 and 170 < east <= 180 and -90 < south < -80 and 80 < north < 90
    assert set(land.geom_type) == {"MultiLineString"}
