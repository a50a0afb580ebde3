#!/bin/sh
# Packs the sample files with the tools built in BUILD_DIR, in a scratch
# folder, unpacks them again and shows what came out. Exits non-zero when a
# tool fails or a file does not come back as it was.
# Usage: sh sample/demo.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tq-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here"/README.TXT "$here"/TOOLS.TXT "$here"/NOISE.BIN "$here"/EMPTY.DAT "$here"/FILES.LST "$work"
cd "$work"
failed=0

# Prints a tool's exit status; any but 0 fails the demo.
report_status() {
  echo "exit status $1"
  [ "$1" -eq 0 ] || failed=1
}

# Compares every file FILES.LST names, as unpacked in folder $1, with the
# shipped original.
compare_with_originals() {
  for name in $(tr '\r' ' ' < FILES.LST); do
    if cmp -s "$here/$name" "$1/$name"; then
      echo "  $name: identical"
    else
      echo "  $name: NOT THE SAME"
      failed=1
    fi
  done
}

echo "== tqmake: pack the files of FILES.LST into SAMPLE.TQ"
status=0
printf 'SAMPLE.TQ\nFILES.LST\n' | "$build/tqmake" || status=$?
echo
report_status "$status"
echo "SAMPLE.TQ is $(wc -c < SAMPLE.TQ) bytes; its size word and directory:"
od -A d -t x1 -N 87 SAMPLE.TQ

echo
echo "== tqsplit: unpack SAMPLE.TQ into the folder from-tqsplit, with its list NAMES.LST"
mkdir from-tqsplit
status=0
(cd from-tqsplit && printf '../SAMPLE.TQ NAMES.LST' | "$build/tqsplit") || status=$?
echo
report_status "$status"
compare_with_originals from-tqsplit
echo "  NAMES.LST lists: $(tr '\n' ' ' < from-tqsplit/NAMES.LST)"

echo
echo "== tqpak: pack the same files into FRAMED.TQ"
status=0
"$build/tqpak" FRAMED.TQ FILES.LST || status=$?
report_status "$status"
echo "FRAMED.TQ is $(wc -c < FRAMED.TQ) bytes: each member behind its 4-byte length"

echo
echo "== tqpak: unpack FRAMED.TQ into the folder from-tqpak"
mkdir from-tqpak
status=0
(cd from-tqpak && "$build/tqpak" ../FRAMED.TQ) || status=$?
report_status "$status"
compare_with_originals from-tqpak

if [ -x "$build/tq" ]; then
  echo
  echo "== tq list -l: what SAMPLE.TQ and FRAMED.TQ hold, without unpacking them"
  for archive in SAMPLE.TQ FRAMED.TQ; do
    status=0
    "$build/tq" list -l "$archive" || status=$?
    report_status "$status"
  done

  echo
  echo "== tq check: every member's bytes read, the names checked"
  status=0
  "$build/tq" check SAMPLE.TQ || status=$?
  report_status "$status"
  status=0
  "$build/tq" check FRAMED.TQ || status=$?
  report_status "$status"
fi

exit "$failed"
