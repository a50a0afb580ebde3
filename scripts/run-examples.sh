#!/usr/bin/env bash
# Runs the shell examples of the README and of each manual page's EXAMPLES
# section, as a reader would type them, and stops at the first that fails.
#
#   scripts/run-examples.sh [--compare] BUILD [FILE...]
#
# BUILD is a build folder whose programs sit at its top. FILE defaults to
# README.md and every page in man/. Each file's examples run in order, as in
# one shell session (a `cd` carries over to the next command, as do exported
# variables), in a fresh folder that holds a copy of the sample files, with
# BUILD first on PATH. Every command must exit 0 within 120 seconds. What
# counts as an example:
#   - README.md: each ```console block; its lines beginning with `$ ` are
#     commands, the others the output shown;
#   - a manual page: each .EX/.EE block of its EXAMPLES section; its lines
#     beginning with `$ ` are commands, unescaped from roff (\- \e \(aq and
#     the like), the others the output shown.
# A command whose line ends in a backslash goes on on the next line.
# A command that is only `tqmake` or `tqsplit` gets as its standard input the
# answers shown after its prompts (`TQ file to create? A.TQ`); any other
# reads nothing. A block that holds `tq mount` is skipped, with a note, where
# /dev/fuse or fusermount3 is missing or tq was built without mount.
# --compare also notes each command whose output differs from the output
# shown (without failing: the shown output may leave lines out).
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
compare=0
if [[ ${1:-} == --compare ]]; then
  compare=1
  shift
fi
if (($# < 1)); then
  echo "usage: $0 [--compare] BUILD [FILE...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
shift
for program in tqmake tqsplit tqpak tq; do
  if [[ ! -x $build/$program ]]; then
    echo "run-examples: $build/$program is not built" >&2
    exit 2
  fi
done
if (($#)); then
  files=("$@")
else
  files=("$repo/README.md" "$repo"/man/*.[1-9])
fi
samples=(README.TXT TOOLS.TXT NOISE.BIN EMPTY.DAT FILES.LST)

# Prints each example command of file $1 as one record: the block's number,
# the command, the answers for an interactive tool and the output shown,
# separated by \x1f, with \x1e for a line end inside a field.
examples() {
  awk -v kind="$2" '
    function unroff(s) {
      gsub(/\\\(aq/, "\047", s); gsub(/\\\(dq/, "\"", s); gsub(/\\\(ga/, "`", s)
      gsub(/\\\(ti/, "~", s); gsub(/\\\(ha/, "^", s); gsub(/\\\(rs/, "\001", s)
      gsub(/\\f[BIRP]/, "", s); gsub(/\\f\(CW/, "", s); gsub(/\\&/, "", s)
      gsub(/\\-/, "-", s); gsub(/\\~/, " ", s); gsub(/\\ /, " ", s)
      gsub(/\\e/, "\001", s); gsub(/\001/, "\\", s)
      return s
    }
    function flush() {
      gsub(/\n/, "\036", command)
      if (command != "") printf "%d\037%s\037%s\037%s\n", block, command, answers, shown
      command = ""; answers = ""; shown = ""; continued = 0
    }
    function line(s) {
      if (continued) {
        command = command "\n" s; continued = (s ~ /\\$/)
        return
      }
      if (substr(s, 1, 2) == "$ ") {
        flush(); command = substr(s, 3); continued = (command ~ /\\$/)
        interactive = (command ~ /^[ \t]*(tqmake|tqsplit)[ \t]*$/)
        return
      }
      if (command == "") return
      shown = shown (shown == "" ? "" : "\036") s
      if (interactive && match(s, /^(TQ file to create|TQ file to open|list file)\? /))
        answers = answers substr(s, RLENGTH + 1) "\036"
    }
    kind == "readme" {
      if (!inside && $0 ~ /^```console[ \t]*$/) { inside = 1; block++; next }
      if (inside && $0 ~ /^```[ \t]*$/) { flush(); inside = 0; next }
      if (inside) line($0)
      next
    }
    /^\.SH/ { flush(); section = ($0 ~ /^\.SH +"?EXAMPLES"?[ \t]*$/); inside = 0; next }
    !section { next }
    /^\.EX/ { inside = 1; block++; next }
    /^\.EE/ { flush(); inside = 0; next }
    inside && /^\.\\"/ { next }
    inside { line(unroff($0)) }
    END { flush() }
  ' "$1"
}

# Whether this host can run a mount example; prints why not.
mount_missing() {
  if [[ ! -e /dev/fuse ]]; then
    echo "/dev/fuse is missing"
  elif ! command -v fusermount3 >/dev/null; then
    echo "fusermount3 is missing"
  elif "$build/tq" mount 2>&1 | grep -q 'built without mount'; then
    echo "tq was built without mount"
  fi
}

# Unmounts whatever an example left mounted below folder $1.
unmount_below() {
  local point
  [[ -r /proc/self/mountinfo ]] || return 0
  while read -r _ _ _ _ point _; do
    [[ $point == "$1"/* ]] && { fusermount3 -uz "$point" 2>/dev/null || umount -l "$point" 2>/dev/null; }
  done </proc/self/mountinfo
  return 0
}

# Runs the examples of file $1 in a fresh folder; returns non-zero at the
# first that fails, having said which.
run_file() {
  local file=$1 kind=page
  [[ $file == *.md ]] && kind=readme
  # The examples run in try/; the runner keeps its own files beside it.
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/tq-examples.XXXXXX")
  local state=$work/state out=$work/out in=$work/in cwd=$work/try name
  mkdir "$cwd"
  for name in "${samples[@]}"; do
    cp "$repo/sample/$name" "$cwd/" || return 1
  done
  : >"$state"

  local skipped="" block command answers shown status count=0 failed=0 why
  declare -A mounts=()
  local records
  records=$(examples "$file" "$kind")
  while IFS=$'\037' read -r block command; do
    [[ $command == *"tq mount"* ]] && mounts[$block]=1
  done <<<"$records"
  why=$(mount_missing)

  while IFS=$'\037' read -r block command answers shown; do
    [[ -z $block ]] && continue
    if [[ -n ${mounts[$block]:-} && -n $why ]]; then
      if [[ $skipped != *" $block "* ]]; then
        echo "  note: ${file#"$repo"/}, example $block skipped: it mounts, and $why"
        skipped+=" $block "
      fi
      continue
    fi
    count=$((count + 1))
    command=${command//$'\036'/$'\n'}
    printf '%s' "${answers//$'\036'/$'\n'}" >"$in"
    # One shell a command, under a time limit, taking up the folder and the
    # exported variables the one before left.
    PATH="$build:$PATH" timeout 120 bash -c '
      cd "$1" || exit 97
      . "$2"
      eval "$3"
      status=$?
      export -p >"$2.next"
      printf %s "$PWD" >"$2.cwd"
      exit "$status"
    ' example "$cwd" "$state" "$command" <"$in" >"$out" 2>&1
    status=$?
    if [[ -s $state.cwd ]]; then
      grep -v -E '^declare -x (PWD|OLDPWD|SHLVL|_)=' "$state.next" >"$state"
      cwd=$(cat "$state.cwd")
      rm -f "$state.next" "$state.cwd"
    fi
    if ((status != 0)); then
      local reason="status $status"
      ((status == 124)) && reason="no end within 120 seconds"
      {
        echo "run-examples: ${file#"$repo"/}, example $block failed ($reason):"
        echo "  \$ $command"
        sed 's/^/  /' "$out"
      } >&2
      failed=1
      break
    fi
    if ((compare)) && [[ -z $answers ]]; then
      # Blank lines and a missing last line end do not count.
      printf '%s\n' "${shown//$'\036'/$'\n'}" | sed 's/[[:space:]]*$//; /^$/d' >"$work/shown"
      { cat "$out" && echo; } | sed 's/[[:space:]]*$//; /^$/d' >"$work/got"
      if ! cmp -s "$work/shown" "$work/got"; then
        echo "  note: ${file#"$repo"/}, example $block: \$ $command"
        diff "$work/shown" "$work/got" | sed 's/^/    /'
      fi
    fi
  done <<<"$records"

  unmount_below "$work"
  if ((failed)); then
    echo "  (its folder is kept: $cwd)" >&2
    return 1
  fi
  echo "${file#"$repo"/}: $count commands ran"
  rm -rf "$work"
}

for file in "${files[@]}"; do
  run_file "$file" || exit 1
done
