# Helpers of the multi-party demonstrations, sourced by them with the build directory as
# argument: each step is one contract run with the log kept quiet, its output on standard
# output and in a file of the work directory. The caller sets here (the contracts).
set -euo pipefail
build=${1:-$here/../build/release}
korvid="$build/korvid"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# step TITLE CONTRACT OUTPUT [korvid options...]
step() {
  local title=$1 contract=$2 out=$3
  shift 3
  echo "== $title ($contract)"
  "$korvid" -c debug=0 -z "$@" "$here/$contract" | tee "$work/$out"
}

# join_objects FILE... : one JSON object of the members of all the one-line objects given
# (the contracts print compact JSON; the members must have distinct names).
join_objects() {
  local joined="" part
  for f in "$@"; do
    part=$(cat "$f")
    part=${part#\{}
    part=${part%\}}
    if [ -z "$joined" ]; then joined=$part; else joined="$joined,$part"; fi
  done
  printf '{%s}\n' "$joined"
}
