#!/usr/bin/env bash
# Installs what building and testing need, where it is missing (Debian; needs root for apt-get).
# scripts/deps.sh build: only what building the two programs needs, the compiler and CMake.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
if [ "${1:-}" != build ]; then
command -v tmux >/dev/null || need+=(tmux)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v clang-format >/dev/null || need+=(clang-format)
command -v man >/dev/null || need+=(man-db)
[ -f /usr/include/gdal/ogrsf_frmts.h ] || need+=(libgdal-dev)
command -v ogrinfo >/dev/null || need+=(gdal-bin)
[ -f /usr/include/librsvg-2.0/librsvg/rsvg.h ] || need+=(librsvg2-dev)
[ -f /usr/include/cairo/cairo.h ] || need+=(libcairo2-dev)
[ -f /usr/include/png.h ] || need+=(libpng-dev)
command -v rsvg-convert >/dev/null || need+=(librsvg2-bin)
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
[ -f /usr/include/eigen3/Eigen/Dense ] || need+=(libeigen3-dev)
[ -f /usr/include/json-c/json.h ] || need+=(libjson-c-dev)
[ -f /usr/include/fmt/format.h ] || need+=(libfmt-dev)
[ -f /usr/include/fast_float/fast_float.h ] || need+=(libfast-float-dev)
# The Python module and its tests, on Debian's interpreter.
[ -f /usr/lib/cmake/pybind11/pybind11Config.cmake ] || need+=(pybind11-dev)
for module in numpy:python3-numpy pytest:python3-pytest dask.array:python3-dask \
  distributed:python3-distributed geopandas:python3-geopandas pyproj:python3-pyproj \
  mypy:python3-mypy; do
  /usr/bin/python3 -c "import ${module%%:*}" 2>/dev/null || need+=("${module#*:}")
done
compgen -G "/usr/include/python3*/Python.h" >/dev/null || need+=(python3-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing: ${need[*]} (install them with: sudo apt-get install ${need[*]})" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
