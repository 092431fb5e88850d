"""inverse on many points from NumPy arrays, with one thread and with every core, against
pyproj's Transformer for the Natural Earth projection on the same arrays. Run by hand:

    PYTHONPATH=build/release/python /usr/bin/python3 python/bench/inverse_bench.py [points]

The points are the images of uniformly spread points of the map, so that every one is solved.
pyproj gets the same arrays, scaled to metres so that the sheet's pole lines fall on those of
its map.
"""

import os
import sys
import time

import numpy as np

import terrax


def best(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
    repeat = int(os.environ.get("REPEAT", "3"))
    rng = np.random.default_rng(2026)
    lon = rng.uniform(-140, 220, n)
    lat = np.degrees(np.arcsin(rng.uniform(-1, 1, n)))
    x, y = terrax.forward(lon, lat)
    print(f"{n} points, {terrax._terrax.hardware_threads()} cores, load {os.getloadavg()[0]:.1f}")

    for arithmetic in ("precise", "x87", "real48"):
        for threads in (1, None):
            if arithmetic != "precise" and threads == 1 and n > 1_000_000:
                m = 1_000_000  # the faithful solvers are slow in one thread: a tenth of the points
            else:
                m = n
            seconds = best(lambda: terrax.inverse(x[:m], y[:m], arithmetic, threads=threads), repeat)
            label = "1 thread" if threads == 1 else "all cores"
            print(f"terrax.inverse {arithmetic:8s} {label:9s} {seconds / m * 1e6:8.4f} us/point")

    try:
        import pyproj
    except ImportError:
        print("pyproj not installed")
        return
    transformer = pyproj.Transformer.from_crs("+proj=natearth +R=6371000", "EPSG:4326",
                                              always_xy=True)
    # The sheet scaled so that its pole lines fall on those of the Natural Earth map.
    _, pole = pyproj.Transformer.from_crs("EPSG:4326", "+proj=natearth +R=6371000",
                                          always_xy=True).transform(0.0, 90.0)
    scale = pole / terrax.forward(40.0, 90.0)[1]
    ground_x = x * scale
    ground_y = y * scale
    seconds = best(lambda: transformer.transform(ground_x, ground_y), repeat)
    print(f"pyproj natearth inverse   1 thread  {seconds / n * 1e6:8.4f} us/point "
          f"(pyproj {pyproj.__version__}, PROJ {pyproj.proj_version_str})")


if __name__ == "__main__":
    main()
