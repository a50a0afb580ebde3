#!/bin/sh
# Packs the sample files with the tools built in BUILD_DIR, in a scratch
# folder, and shows what came out. Usage: sh sample/demo.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tq-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here"/README.TXT "$here"/TOOLS.TXT "$here"/NOISE.BIN "$here"/EMPTY.DAT "$here"/FILES.LST "$work"
cd "$work"

echo "== tqmake: pack the files of FILES.LST into SAMPLE.TQ"
status=0
printf 'SAMPLE.TQ\nFILES.LST\n' | "$build/tqmake" || status=$?
echo
echo "exit status $status; SAMPLE.TQ is $(wc -c < SAMPLE.TQ) bytes; its size word and directory:"
od -A d -t x1 -N 87 SAMPLE.TQ
