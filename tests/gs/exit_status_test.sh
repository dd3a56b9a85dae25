#!/usr/bin/env bash
# The runner's exit status: 0 when no error was raised, 1 when any was, 2 for a usage error.
#   exit_status_test.sh GSRUN
set -uo pipefail
gsrun=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '1 2 add print\n' > clean.gs
printf '1 print\n3 print {\n' > unclosed.gs
printf '20 dict begin\n/f { 1 add } def\n' > defines.gs
failed=0
# expected status, what the case shows, then the arguments.
check() {
  local expected=$1 what=$2; shift 2
  local status=0
  "$gsrun" "$@" > out.txt 2>&1 || status=$?
  if [[ $status -ne $expected ]]; then
    echo "FAIL: $what: status $status, expected $expected; output:" >&2
    cat out.txt >&2
    failed=1
  fi
}
check 0 "a clean file" clean.gs
check 0 "clean texts" -e "1 2 add pop" -e "[ 1 ] length pop"
check 0 "a file that defines" defines.gs -e "1 f pop"
check 0 "quit" -e "quit 1 add"
check 0 "help" --help
check 1 "an error" -e "1 add"
check 1 "a missing file" nosuch.gs
check 1 "a missing file among good ones" clean.gs nosuch.gs clean.gs
check 1 "a file that does not scan" unclosed.gs
check 1 "a text that does not scan" -e "1 -x"
check 1 "an error the error procedure took" -e "{ pop } seterrorproc 1 add"
check 1 "an error after clean ones" clean.gs -e "undefinedname"
check 2 "an unknown option" --nosuch clean.gs
check 2 "-e without its text" -e
# The unclosed brace is reported where it opened, and nothing of that file runs.
"$gsrun" unclosed.gs > out.txt 2>&1
if ! grep -q "Syntax Error" out.txt || ! grep -q "scan failed: unclosed.gs: line 2 column 9" out.txt ||
   grep -q "^1" out.txt; then
  echo "FAIL: the unclosed brace was not reported as a scan failure at line 2 column 9:" >&2
  cat out.txt >&2
  failed=1
fi
# A game operator is known by name, and running one says where it runs.
"$gsrun" -e "changetexture" > out.txt 2>&1
status=$?
if [[ $status -ne 1 ]] || ! grep -q "changetexture : a game operator: it runs only in the game" out.txt ||
   grep -q "Name Not Found" out.txt; then
  echo "FAIL: a game operator was not known by name or did not say it runs only in the game (status $status):" >&2
  cat out.txt >&2
  failed=1
fi
((failed == 0)) && echo "exit_status_test: all passed"
exit "$failed"
