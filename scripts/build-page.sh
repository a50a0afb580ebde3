#!/bin/sh
# Builds the page, tq.html: tq's library (tq/lib, tq/words, format/, text/)
# and the page's binding to it (web/page_core.cpp) compiled by em++ in a
# core build, then the WebAssembly, the worker, fflate and the page's script
# put in one file that opens from disk.
#   scripts/build-page.sh [BUILD_DIR]     (default build-page; the core build in BUILD_DIR/wasm)
# Needs Debian's emscripten with node-acorn, and web/node_modules
# (npm ci --prefix web).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:-$root/build-page}"
out=$(cd "${1:-$root/build-page}" && pwd)
# Debian's emscripten finds its JavaScript modules only there.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
command -v emcmake >/dev/null || { echo "build-page: emcmake not found (apt-get install emscripten node-acorn)" >&2; exit 1; }
[ -d "$root/web/node_modules/fflate" ] || { echo "build-page: run npm ci --prefix web first" >&2; exit 1; }

# Release: the worker reads a directory of 1926 members in half the time it
# takes at -Os, for a page larger by a tenth.
mkdir -p "$out/wasm"
emcmake cmake -S "$root" -B "$out/wasm" -DTQ_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release >"$out/wasm/configure.log" 2>&1 ||
  { cat "$out/wasm/configure.log" >&2; exit 1; }
cmake --build "$out/wasm" --target tq_page_core --parallel "${JOBS:-4}"
node "$root/web/assemble.js" "$out/wasm/tq_core.js" "$out/tq.html"
echo "build-page: $out/tq.html ($(wc -c <"$out/tq.html") bytes)"
