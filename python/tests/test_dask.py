"""The module's calls on the chunks of Dask arrays, on a local cluster of worker processes."""

import numpy as np
import pytest

import terrax

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")


def solve_block(x, y):
    lon, lat, status = terrax.inverse(x, y, threads=1)
    return np.stack([lon, lat, status.astype(np.float64)])


def test_map_blocks_on_worker_processes_equals_the_direct_call():
    rng = np.random.default_rng(3)
    x = rng.uniform(-500, 500, (300, 200))
    y = rng.uniform(-260, 260, (300, 200))
    dx = da.from_array(x, chunks=(100, 50))
    dy = da.from_array(y, chunks=(100, 50))
    blocks = da.map_blocks(
        solve_block, dx, dy, new_axis=0, chunks=((3,),) + dx.chunks, dtype=np.float64
    )
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        silence_logs=40,
    ) as cluster, distributed.Client(cluster) as client:
        pids = set(client.run(lambda: __import__("os").getpid()).values())
        assert len(pids) == 2
        lon, lat, status = blocks.compute()
    direct = terrax.inverse(x, y)
    np.testing.assert_array_equal(lon, direct[0])
    np.testing.assert_array_equal(lat, direct[1])
    np.testing.assert_array_equal(status, direct[2])
    assert (direct[2] == terrax.Status.OUTSIDE_MAP).any() and (direct[2] == terrax.Status.OK).any()
