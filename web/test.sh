#!/usr/bin/env bash
# The browser workbench from a clean state: installs what it needs, builds the
# page (preset web, with its size check) and the native programs, then drives
# the page in Debian's Chromium and compares it with those programs.
#   web/test.sh     build/web, build/web-sanitize and build/default, as the presets have them
# Screenshots land in build/web/ (and build/web-sanitize/).
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages, installed only when missing; node and npm may come from elsewhere.
source .ci/need_packages.sh
need_packages emscripten chromium cmake ninja-build g++ rtl-433
command -v node >/dev/null 2>&1 || need_packages nodejs
command -v npm >/dev/null 2>&1 || need_packages npm

# Debian's emscripten runs a node that needs Debian's acorn module.
export NODE_PATH=/usr/share/nodejs
cmake --workflow --preset web

# The programs whose output the page must match.
[ -f build/default/CMakeCache.txt ] || cmake --preset default
cmake --build --preset default --target framecodec stuffcodec chipcodec radioframe_program

# The same library under AddressSanitizer and UndefinedBehaviorSanitizer: a
# finding goes to the browser console, which the test fails on.
cmake --preset web-sanitize
cmake --build --preset web-sanitize

(cd tests/web && npm ci --no-audit --no-fund)
export RADIOFRAME_BIN="$PWD/build/default/bin"
export CHROMIUM="${CHROMIUM:-$(command -v chromium)}"
for build in web web-sanitize; do
  echo "== the page of build/$build"
  WORKBENCH_PAGE="$PWD/build/$build/page" SCREENSHOTS="$PWD/build/$build" \
    node --test tests/web/workbench.test.mjs
done
