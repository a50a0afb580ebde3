#!/usr/bin/env bash
# The examples runner on pages of its own: what it runs, what it feeds, and
# how it stops at the first command that fails.
#   tests/run_examples_test.sh BUILD
set -uo pipefail
runner=$(cd "$(dirname "$0")/.." && pwd)/scripts/run-examples.sh
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tq-examples-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A page: roff escapes undone, an .EX block outside EXAMPLES left alone, the
# prompts' answers fed to a lone tqmake, a cd and an export carried over, and
# a command that goes on on its next line.
cat >"$scratch/good.1" <<'EOF'
.TH GOOD 1
.SH DESCRIPTION
.EX
$ false
.EE
.SH EXAMPLES
.EX
$ printf \(aqone\en\(aq > A.TXT && printf \(aqA.TXT\er\en\(aq > A.LST
$ tqmake
TQ file to create? A.TQ
list file? A.LST
$ tq list \-l A.TQ
plain, 1 member, 40 bytes
.EE
.PP
.EX
$ mkdir sub && cd sub && export MARK=kept
$ test "$MARK" = kept && test -f ../A.TQ && test "$(basename "$PWD")" = sub
$ test -f ../README.TXT -a \e
  -f ../FILES.LST
$ test "$(printf %s \(aq\-\e\(aq | od \-An \-tx1 | tr \-d \(aq \(aq)" = 2d5c
.EE
.SH SEE ALSO
.EX
$ false
.EE
EOF
out=$("$runner" "$build" "$scratch/good.1" 2>&1) || fail "good.1 did not pass: $out"
[[ $out == *"good.1: 7 commands ran"* ]] || fail "good.1 ran other than 7 commands: $out"

# A README: only console blocks run, and the run stops at the first failure,
# naming the file, the example, the command and its output.
cat >"$scratch/bad.md" <<'EOF'
```sh
false
```

```console
$ echo first > FIRST
$ tq list NOT-THERE.TQ
$ echo third > THIRD
```
EOF
out=$("$runner" "$build" "$scratch/bad.md" 2>&1)
status=$?
((status == 1)) || fail "bad.md gave status $status, not 1: $out"
for expected in "bad.md, example 1 failed (status 1)" '$ tq list NOT-THERE.TQ' "tq: cannot open NOT-THERE.TQ"; do
  [[ $out == *"$expected"* ]] || fail "bad.md's report lacks '$expected': $out"
done
kept=$(sed -n 's/.*its folder is kept: \(.*\))$/\1/p' <<<"$out")
[[ -f $kept/FIRST && ! -e $kept/THIRD ]] || fail "bad.md did not stop at its failing command (folder '$kept')"
[[ -n $kept ]] && rm -rf "$(dirname "$kept")"

if ((failures)); then
  exit 1
fi
echo "the examples runner: every case passed"
