#!/usr/bin/env bash
# python.sh -- the Python module and the GNU Radio decoder block, each against
# the nearest run of the same work in the same run (see the two scripts).
#
# Usage: bench/python.sh [build directory]   (default: build/default)
# Needs the module built there, numpy, and GNU Radio for the second table.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/default}")
[ -d "$build/python/radioframe" ] || {
    echo "python.sh: $build/python/radioframe is missing; build with pybind11 installed first"
    exit 1
}
export PYTHONPATH="$build/python" PYTHONDONTWRITEBYTECODE=1
status=0
/usr/bin/python3 bench/python_bench.py "$build/bin" || status=1
echo
/usr/bin/python3 bench/gnuradio_bench.py || status=1
exit "$status"
