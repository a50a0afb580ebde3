#!/usr/bin/env bash
# Runs a fuzz target for a bounded time on its seed corpus.
#
#   fuzz/run.sh [TARGET] [SECONDS]    TARGET: tqmake_list, tqsplit,
#                                     tqpak_extract, tqpak_list or tq_read
#                                     (tq check and tq list), contract (the
#                                     readers held to one another),
#                                     mount_tables (what tq mount shows),
#                                     other_formats (convert's reading of
#                                     tar, cpio, zip, 7z, ISO 9660 and the
#                                     like, held to libarchive's); none (or
#                                     "all") runs every target in turn.
#                                     SECONDS defaults to 60.
#
# WORKERS=N runs N fuzzing processes on a shared corpus (libFuzzer's fork
# mode); the default is 1. The build folder is build-fuzz (FUZZ_BUILD=DIR to
# change it); it is configured and built with clang when a target is missing.
# Inputs found are kept in FUZZ_BUILD/corpus/TARGET, the seeds in
# fuzz/corpus/TARGET (for mount_tables, those of tq_read and contract) stay
# as committed. A crash, a hang (-timeout) or a run past the memory limit
# ends the target with its input saved in
# FUZZ_BUILD/findings/TARGET/ and the script with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(tqmake_list tqsplit tqpak_extract tqpak_list tq_read contract mount_tables other_formats)
build=${FUZZ_BUILD:-build-fuzz}
workers=${WORKERS:-1}

if [[ $# -ge 1 && $1 =~ ^[0-9]+$ ]]; then
  set -- all "$1"
fi
target=${1:-all}
seconds=${2:-60}
if [[ $target == all ]]; then
  targets=("${all_targets[@]}")
else
  case " ${all_targets[*]} " in
    *" $target "*) targets=("$target") ;;
    *) echo "unknown target: $target (one of: ${all_targets[*]})" >&2; exit 2 ;;
  esac
fi

for t in "${targets[@]}"; do
  if [[ ! -x $build/fuzz/fuzz_$t ]]; then
    cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTQ_FUZZ=ON -DTQ_BUILD_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --parallel >/dev/null
    break
  fi
done

max_len() {
  case $1 in
    *_list) echo 8192 ;;  # room for more names than either tool takes
    other_formats) echo 65536 ;;  # a few entries of any format, an ISO 9660 image of 29 sectors
    *) echo 20000 ;;      # room for tqpak's whole table of 1024 entries
  esac
}

# The seeds: the mount's tables get the archives tq's readers get.
seeds() {
  case $1 in
    mount_tables) echo fuzz/corpus/tq_read fuzz/corpus/contract ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
}

scratch_root=${TMPDIR:-/tmp}
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
  scratch_root=/dev/shm
fi

failed=0
for t in "${targets[@]}"; do
  work=$PWD/$build/corpus/$t
  findings=$PWD/$build/findings/$t
  log=$PWD/$build/logs/$t.log
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  # Each run's scratch folders live here and go when it ends, even after a
  # crash has left some behind. Every input makes and removes a few files, so
  # memory (tmpfs) is much faster than a disk.
  scratch=$(mktemp -d "$scratch_root/tq-fuzz-run-XXXXXX")
  parallel=()
  if ((workers > 1)); then
    parallel=(-fork="$workers")
  fi
  # libarchive allocates what a header declares before reading it (a cpio
  # name of 3 GB); tq caps its address space while libarchive reads, and so
  # refuses that, but the sanitizers' builds run without the cap. A single
  # allocation that size is let through here; the resident limit still
  # bounds what a run uses.
  malloc_limit=()
  if [ "$t" = other_formats ]; then
    malloc_limit=(-malloc_limit_mb=8192)
  fi
  echo "== fuzz_$t for ${seconds}s with $workers worker(s)"
  status=0
  # Standard input is /dev/null: no fuzzed name can wait on a terminal.
  TMPDIR=$scratch "$build/fuzz/fuzz_$t" "${parallel[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${malloc_limit[@]}" -max_len="$(max_len "$t")" \
    -dict=fuzz/names.dict -artifact_prefix="$findings/" -print_final_stats=1 \
    "$work" $(seeds "$t") </dev/null >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 || true
  grep -E '^stat::number_of_executed_units' "$log" | tail -1 || true
  if ((status != 0)); then
    echo "fuzz_$t failed (status $status): see $log and $findings/" >&2
    grep -E 'ERROR|fuzz guard|SUMMARY' "$log" | head -5 >&2 || true
    failed=1
  fi
done
exit "$failed"
