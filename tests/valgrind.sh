#!/usr/bin/env bash
# The whole suite under valgrind's memcheck, every program it runs included,
# in parallel shards. Passes when every shard passes and memcheck reported
# nothing (its log files stay empty).
#
#   tests/valgrind.sh [BUILD]    BUILD: a build folder of the normal build
#                                (not the sanitizer one); default build.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
shards=${SHARDS:-8}
logs=$(mktemp -d "${TMPDIR:-/tmp}/tq-valgrind-XXXXXX")

# Every test program of the build, each in its shards.
pids=()
names=()
for program in tq_tests tq_lib_tests tq_fuzz_tests; do
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      valgrind -q --tool=memcheck --trace-children=yes --leak-check=full --error-exitcode=99 \
      --log-file="$logs/memcheck-%p.log" "$build/$program" >"$logs/shard-$program-$i.out" 2>&1 &
    pids+=($!)
    names+=("$program-$i")
  done
done
failed=0
for k in "${!pids[@]}"; do
  if ! wait "${pids[$k]}"; then
    echo "shard ${names[$k]} failed:" >&2
    grep -E '^\[  FAILED  \]|: Failure$' "$logs/shard-${names[$k]}.out" | head -20 >&2 ||
      tail -3 "$logs/shard-${names[$k]}.out" >&2  # no test failed: the process itself ended
    failed=1
  fi
done
processes=$(find "$logs" -name 'memcheck-*.log' | wc -l)
reports=$(find "$logs" -name 'memcheck-*.log' -size +0 | wc -l)
echo "memcheck: $processes processes, $reports with a report"
if ((reports)); then
  find "$logs" -name 'memcheck-*.log' -size +0 -exec cat {} + | head -100 >&2
  failed=1
fi
grep -h '^\[==========\].*ran' "$logs"/shard-*.out || true
if ((failed == 0)); then
  rm -rf "$logs"
else
  echo "logs kept in $logs" >&2
fi
exit "$failed"
