# Shared by the end-to-end scripts of the command-line tools, which need no display: $1 is the
# build folder, $2 the tests folder. Gives $orva, a scratch folder $work, fail and expect_status.
set -euo pipefail
build=$1
tests=$2
orva="$build/orva"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_status() {  # expected, then the command; its output lands in $work/out and $work/err
  local want=$1; shift
  local got=0
  "$@" >"$work/out" 2>"$work/err" || got=$?
  [[ $got == "$want" ]] || { cat "$work/err" >&2; fail "'$*' exited $got, expected $want"; }
}
