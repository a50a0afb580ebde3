#!/bin/sh
# Builds the page, tq.html: tq's library compiled by em++ to WebAssembly,
# the worker and the page's script, all in one file that opens from disk.
#   scripts/build-page.sh [BUILD_DIR]     (default build-page)
# Needs em++ (Debian's emscripten, with node-acorn) and web/node_modules
# (npm ci --prefix web).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-page}" && cd "${1:-$root/build-page}" && pwd)
# Debian's emscripten finds its JavaScript modules only there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v em++ >/dev/null || { echo "build-page: em++ not found (apt-get install emscripten node-acorn)" >&2; exit 1; }
[ -d "$root/web/node_modules/fflate" ] || { echo "build-page: run npm ci --prefix web first" >&2; exit 1; }

# The library's sources the page runs. Until tq's library is a target of its
# own that builds with em++, the page names them here.
sources="format/archive_layout.cpp format/archive_reader.cpp format/blueprint.cpp format/code_page.cpp
format/code_page_guess.cpp format/code_page_tables.cpp format/directory.cpp format/member_name.cpp
text/shown.cpp
tq/lib/archive.cpp tq/lib/findings.cpp tq/lib/salvage.cpp tq/lib/name_rules.cpp tq/lib/which_format.cpp
tq/lib/picking.cpp tq/lib/formats.cpp tq/lib/packing.cpp tq/lib/renaming.cpp
tq/cli/messages.cpp tq/place/writing.cpp
host/console.cpp host/names.cpp host/paths_posix.cpp host/file.cpp host/file_posix.cpp
web/page_core.cpp"
for f in $root/format/*.cpp; do
  case " $(echo $sources) " in *" format/$(basename "$f") "*) ;; *) sources="$sources format/$(basename "$f")" ;; esac
done

mkdir -p "$out/obj" "$out/include"
# nlohmann-json's headers alone, not the host's whole include folder.
[ -e "$out/include/nlohmann" ] || ln -s /usr/include/nlohmann "$out/include/nlohmann"
flags="-std=c++20 -Oz -ffunction-sections -fdata-sections -I$root -isystem $out/include -include $root/web/em_compat.h"
for s in $sources; do echo "$s"; done | xargs -P 4 -I{} sh -c '
  src="$1/{}"; obj="$2/obj/$(echo {} | tr / _).o"
  if [ ! -e "$obj" ] || [ -n "$(find "$src" "$1/web/em_compat.h" -newer "$obj" 2>/dev/null)" ] ||
     [ -n "$(find "$1/format" "$1/text" "$1/tq" "$1/host" -name "*.h" -newer "$obj" | head -1)" ]; then
    em++ $3 -c "$src" -o "$obj"
  fi' sh "$root" "$out" "$flags"
objects=$(for s in $sources; do printf '%s ' "$out/obj/$(echo "$s" | tr / _).o"; done)
em++ -Oz -Wl,--gc-sections $objects -o "$out/tq_core.js" -sMODULARIZE=1 -sEXPORT_NAME=TqCore -sENVIRONMENT=worker \
  -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1 -sWASM_ASYNC_COMPILATION=0 -sEXPORTED_FUNCTIONS=_malloc,_free \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
node "$root/web/assemble.js" "$out/tq_core.js" "$out/tq.html"
echo "build-page: $out/tq.html ($(wc -c < "$out/tq.html") bytes)"
