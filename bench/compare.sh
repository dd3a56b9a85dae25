#!/usr/bin/env bash
# Runs the programs of script_bench side by side in our interpreter (gsrun), in Ghostscript
# and in Lua 5.4, and prints nanoseconds per loop iteration for each with the ratios.
#
#   bench/compare.sh [--instructions | --branches] [BIN_DIR | BUILD_DIR]   (default: build/bin)
#
# Each figure is (time of 2N iterations - time of N iterations) / N, so process start-up and
# the untimed set-up cancel. N is grown for each peer until one run takes at least
# MIN_SECONDS; then ROUNDS rounds run every peer's N and 2N in turn (the best of REPEATS
# each), so that a slow spell of other load on the machine falls on all peers alike, and the
# figure is the median of the rounds. A peer that is not installed is left out. tools/setup.sh
# --bench installs Ghostscript and Lua.
#
# Settings from the environment: MIN_SECONDS (0.3), ROUNDS (5), REPEATS (1),
# INSTR_ITERATIONS (200000), ONLY (a regular expression; only the programs whose names match
# run), PEERS (the peers that run besides ours, "gs lua" by default: "" measures ours alone,
# as for a second build's figures beside the peers' of an earlier run).
#
# --instructions counts executed instructions per iteration instead (valgrind's callgrind,
# same 2N - N difference): slow, but exact and untouched by other load on the machine.
#
# --branches counts, per iteration, the mispredicted branches and the first-level data cache
# misses of valgrind's cachegrind (--branch-sim=yes --cache-sim=yes), as "mispredicted/misses":
# where a program takes more time per instruction than its peer, this says whether its
# dispatch is mispredicted or its data misses the cache. The simulated predictor keeps one
# target per indirect jump, simpler than a real processor's, so it shows the worst case.
#
# The three versions of a program do the same work. Where the languages differ: PostScript
# has no strcat/strcpy, so string_cvs and brain_string copy with putinterval; Ghostscript
# turns an integer sum that leaves 32 bits into a real, where ours wraps (for_add only); Lua
# runs only the loop and arithmetic programs. The *_bound rows `bind` their procedures, which
# takes the name lookups out of the loop in both languages. The brain_* rows are what a
# computer player's brain procedure does most: brain_fields reads fields of a game object by
# their data ids and compares them (the object is an array of its fields, as the getters of
# the game's records see it: the script runner has no game), brain_forall walks a dictionary
# and brain_string puts a line of text together with cvs and strcat.
set -uo pipefail
export LC_ALL=C

MIN_SECONDS=${MIN_SECONDS:-0.3}
ROUNDS=${ROUNDS:-5}
REPEATS=${REPEATS:-1}
INSTR_ITERATIONS=${INSTR_ITERATIONS:-200000}
ONLY=${ONLY:-}  # a regular expression: run only the programs whose names match
PEERS=${PEERS-gs lua}

mode="time"
if [[ ${1:-} == --instructions || ${1:-} == --branches ]]; then
  mode=${1#--}
  shift
  if ! command -v valgrind >/dev/null 2>&1; then
    echo "compare: --$mode needs valgrind" >&2
    exit 2
  fi
fi
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build/bin}
if [[ -x $bin/bin/gsrun ]]; then bin=$bin/bin; fi
gsrun=$bin/gsrun
if [[ ! -x $gsrun ]]; then
  echo "compare: no gsrun in $bin (build it: ninja -C build gsrun)" >&2
  exit 2
fi
have_gs=0 have_lua=0
if [[ " $PEERS " == *" gs "* ]]; then
  command -v gs >/dev/null 2>&1 && have_gs=1
  [[ $have_gs == 0 ]] && echo "compare: gs not installed; Ghostscript column skipped" >&2
fi
if [[ " $PEERS " == *" lua "* ]]; then
  command -v lua5.4 >/dev/null 2>&1 && have_lua=1
  [[ $have_lua == 0 ]] && echo "compare: lua5.4 not installed; Lua column skipped" >&2
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Fib calls per `15 fib`: c(0) = c(1) = 1, c(n) = 1 + c(n-1) + c(n-2).
FIB15_CALLS=1973
FIB_PROC='{ dup 2 lt { pop 1 } { dup 1 sub fib exch 2 sub fib add } ifelse }'
ARITH='1023 and dup mul add 65535 and'
LUA_ADD='local s = 0 for i = 1, @N do s = s + i end'
LUA_ARITH='local s = 0 for i = 1, @N do local t = i & 1023 s = (s + t * t) & 65535 end'
# A brain's test of a city: another player's, of low morale, grown; the data ids are the
# game's constants in ours and defined alike for PostScript.
CITY_IDS='/CITY_LOYALTY 0 def /CITY_OWNER 1 def /CITY_MORALE 5 def /CITY_LEVEL 7 def'
CITY_OURS='/me 1 def /city [ 40 2 0 3 55 30 4 3 0 0 0 0 ] def /weak { /c exch def c CITY_OWNER get me ne c CITY_MORALE get c CITY_LOYALTY get lt and c CITY_LEVEL get 3 ge and } def'
DICT16='<< /a 1 /b 2 /c 3 /d 4 /e 5 /f 6 /g 7 /h 8 /i 9 /j 10 /k 11 /l 12 /m 13 /n 14 /o 15 /p 16 >>'

# name|units per N|ours|PostScript|Lua   ("@N" is the loop count; an empty field: not run)
programs=(
  "for_empty|1|1 1 @N { pop } for|1 1 @N { pop } for|for i = 1, @N do end"
  "repeat_empty|1|@N { } repeat|@N { } repeat|for i = 1, @N do end"
  "for_add|1|0 1 1 @N { add } for pop|0 1 1 @N { add } for pop|$LUA_ADD"
  "for_arith|1|0 1 1 @N { $ARITH } for pop|0 1 1 @N { $ARITH } for pop|$LUA_ARITH"
  "for_add_bound|1|0 1 1 @N { add } bind for pop|0 1 1 @N { add } bind for pop|$LUA_ADD"
  "for_arith_bound|1|0 1 1 @N { $ARITH } bind for pop|0 1 1 @N { $ARITH } bind for pop|$LUA_ARITH"
  "repeat_stack|1|1 @N { dup exch pop } repeat pop|1 @N { dup exch pop } repeat pop|"
  "dict_lookup|1|100 dict begin /x 0 def @N { x pop } repeat end|100 dict begin /x 0 def @N { x pop } repeat end|"
  "dict_def|1|100 dict begin /x 0 def @N { /x x 1 add def } repeat end|100 dict begin /x 0 def @N { /x x 1 add def } repeat end|"
  "proc_call|1|100 dict begin /p { 1 add } def 0 @N { p } repeat pop end|100 dict begin /p { 1 add } def 0 @N { p } repeat pop end|"
  "forall_array|1000|100 dict begin /a [ 0 1 999 { } for ] def 0 @N { a { xor } forall } repeat pop end|100 dict begin /a [ 0 1 999 { } for ] def 0 @N { a { xor } forall } repeat pop end|"
  "string_cvs|1|100 dict begin /s 64 string def /t 16 string def 1 1 @N { t cvs s \"\" strcpy s exch strcat s \",\" strcat } for end|100 dict begin /s 64 string def /t 16 string def 1 1 @N { t cvs dup length exch s 0 3 -1 roll putinterval s exch (,) putinterval } for end|"
  "fib_recursion|$FIB15_CALLS|100 dict begin /fib $FIB_PROC def @N { 15 fib pop } repeat end|100 dict begin /fib $FIB_PROC def @N { 15 fib pop } repeat end|"
  "fib_bound|$FIB15_CALLS|100 dict begin /fib $FIB_PROC bind def @N { 15 fib pop } repeat end|100 dict begin /fib $FIB_PROC bind def @N { 15 fib pop } repeat end|"
  "brain_fields|1|100 dict begin $CITY_OURS @N { city weak pop } repeat end|100 dict begin $CITY_IDS $CITY_OURS @N { city weak pop } repeat end|"
  "brain_forall|16|100 dict begin /dd $DICT16 def 0 @N { dd { exch pop xor } forall } repeat pop end|100 dict begin /dd $DICT16 def 0 @N { dd { exch pop xor } forall } repeat pop end|"
  "brain_string|1|100 dict begin /s 64 string def /t 16 string def 1 1 @N { s \"Army \" strcpy s exch t cvs strcat s \": \" strcat s 5 t cvs strcat s \" units\" strcat } for end|100 dict begin /s 64 string def /t 16 string def 1 1 @N { s 0 (Army ) putinterval t cvs dup s 5 3 -1 roll putinterval length 5 add dup s exch (: ) putinterval 2 add dup s exch 5 t cvs putinterval 1 add s exch ( units) putinterval } for end|"
)

# The command line that runs TEXT in PEER.
peer_command() {
  case $1 in
    ours) cmd=("$gsrun" -e "$2") ;;
    gs) cmd=(gs -q -dNODISPLAY -dNOSAFER -dBATCH -c "$2") ;;
    lua) cmd=(lua5.4 -e "$2") ;;
  esac
}

now_us() { local t=$EPOCHREALTIME; echo $((10#${t/./})); }

# run PEER TEXT: runs once, prints the elapsed microseconds; fails when the run printed
# anything (every program here is silent unless something went wrong).
run() {
  local peer=$1 text=$2 start end
  local cmd
  peer_command "$peer" "$text"
  start=$(now_us)
  "${cmd[@]}" >"$tmp/out" 2>&1
  local rc=$?
  end=$(now_us)
  if [[ $rc != 0 || -s $tmp/out ]]; then
    return 1
  fi
  echo $((end - start))
}

# pair PEER TEMPLATE N: sets t1 and t2 to the least elapsed microseconds of REPEATS runs
# with loop count N and 2N, alternating.
pair() {
  local peer=$1 template=$2 n=$3 i a b
  t1='' t2=''
  for ((i = 0; i < REPEATS; ++i)); do
    a=$(run "$peer" "${template//@N/$n}") || return 1
    b=$(run "$peer" "${template//@N/$((2 * n))}") || return 1
    if [[ -z $t1 || $a -lt $t1 ]]; then t1=$a; fi
    if [[ -z $t2 || $b -lt $t2 ]]; then t2=$b; fi
  done
}

# grow PEER TEMPLATE UNITS: prints the loop count N whose loop alone takes MIN_SECONDS, or
# fails.
grow() {
  local peer=$1 template=$2 units=$3
  local min_us n t1 t2 base tries
  min_us=$(awk -v s="$MIN_SECONDS" 'BEGIN { printf "%d", s * 1e6 }')
  base=$(run "$peer" "${template//@N/1}") || return 1
  # Loop counts stay well inside 32 bits, as our `for` counts in 32-bit integers.
  n=$((1000 / units + 1))
  while :; do
    t1=$(run "$peer" "${template//@N/$n}") || return 1
    if ((t1 - base >= min_us || n * units >= 400000000)); then break; fi
    local grow=$(( (t1 - base) > 0 ? (min_us * 12 / 10) / (t1 - base) + 1 : 16 ))
    ((grow > 16)) && grow=16
    ((grow < 2)) && grow=2
    n=$((n * grow))
  done
  # A run slowed by other load can stop the growth early; then the doubling does not show
  # and N grows further.
  for ((tries = 0; ; ++tries)); do
    pair "$peer" "$template" "$n" || return 1
    if ((tries >= 2 || n * units >= 400000000 || 10 * (t2 - t1) >= 6 * (t1 - base))); then break; fi
    n=$((n * 2))
  done
  echo "$n"
}

# one_round PEER TEMPLATE N UNITS: prints ns per iteration of one pair of runs.
one_round() {
  pair "$1" "$2" "$3" || return 1
  awk -v a="$t1" -v b="$t2" -v n="$3" -v u="$4" 'BEGIN { printf "%.2f", (b - a) * 1000 / (n * u) }'
}

median() {  # values...
  printf "%s\n" "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.2f", v[(NR + 1) / 2]; else printf "%.2f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure_times UNITS TEMPLATE... (one template per peer, empty: not run): sets `result`
# to one figure per peer (ns per iteration, "error" or "-"), each the median of ROUNDS
# rounds that run the peers in turn.
measure_times() {
  local units=$1; shift
  local templates=("$@") peers=(ours gs lua) counts=() samples=() k r v
  for k in 0 1 2; do
    counts[k]=-
    [[ -z ${templates[k]} ]] && continue
    counts[k]=$(grow "${peers[k]}" "${templates[k]}" "$units") || counts[k]=error
  done
  for ((r = 0; r < ROUNDS; ++r)); do
    for k in 0 1 2; do
      [[ ${counts[k]} == - || ${counts[k]} == error ]] && continue
      v=$(one_round "${peers[k]}" "${templates[k]}" "${counts[k]}" "$units") || { counts[k]=error; continue; }
      samples[k]="${samples[k]:-} $v"
    done
  done
  result=()
  for k in 0 1 2; do
    if [[ ${counts[k]} == - || ${counts[k]} == error ]]; then
      result[k]=${counts[k]}
    else
      # shellcheck disable=SC2086
      result[k]=$(median ${samples[k]})
    fi
  done
}

# instructions PEER TEXT: prints the instructions one run executes.
instructions() {
  local cmd
  peer_command "$1" "$2"
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}" >"$tmp/out" 2>"$tmp/err" || return 1
  [[ -s $tmp/out ]] && return 1
  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$tmp/err"
}

# branches PEER TEXT: prints the mispredicted branches and the D1 misses of one run.
branches() {
  local cmd
  peer_command "$1" "$2"
  valgrind --tool=cachegrind --branch-sim=yes --cache-sim=yes --cachegrind-out-file=/dev/null \
    "${cmd[@]}" >"$tmp/out" 2>"$tmp/err" || return 1
  [[ -s $tmp/out ]] && return 1
  local b d
  b=$(sed -n 's/.*Mispredicts: *\([0-9,]*\).*/\1/p' "$tmp/err" | tr -d ,)
  d=$(sed -n 's/.*D1  misses: *\([0-9,]*\).*/\1/p' "$tmp/err" | tr -d ,)
  [[ -n $b && -n $d ]] || return 1
  echo "$b $d"
}

# measure_branches PEER TEMPLATE UNITS: prints mispredicted branches/D1 misses per iteration.
measure_branches() {
  local peer=$1 template=$2 units=$3
  [[ -z $template ]] && { echo "-"; return; }
  local n=$((INSTR_ITERATIONS / units + 1)) c1 c2
  c1=$(branches "$peer" "${template//@N/$n}") || { echo "error"; return; }
  c2=$(branches "$peer" "${template//@N/$((2 * n))}") || { echo "error"; return; }
  awk -v a="$c1" -v b="$c2" -v n="$n" -v u="$units" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    m = (y[1] - x[1]) / (n * u); d = (y[2] - x[2]) / (n * u)
    printf "%.2f/%.2f", m < 0 ? 0 : m, d < 0 ? 0 : d }'
}

# measure_instructions PEER TEMPLATE UNITS: prints instructions per iteration.
measure_instructions() {
  local peer=$1 template=$2 units=$3
  [[ -z $template ]] && { echo "-"; return; }
  local n=$((INSTR_ITERATIONS / units + 1)) c1 c2
  c1=$(instructions "$peer" "${template//@N/$n}") || { echo "error"; return; }
  c2=$(instructions "$peer" "${template//@N/$((2 * n))}") || { echo "error"; return; }
  awk -v a="$c1" -v b="$c2" -v n="$n" -v u="$units" 'BEGIN { printf "%.1f", (b - a) / (n * u) }'
}

ratio() {  # ours peer
  if [[ $1 == */* && $2 == */* ]]; then  # branches: the ratio of the mispredictions
    ratio "${1%/*}" "${2%/*}"
    return
  fi
  if [[ $1 =~ ^[0-9.]+$ && $2 =~ ^[0-9.]+$ ]] && awk -v b="$2" 'BEGIN { exit !(b > 0) }'; then
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'
  else
    echo "-"
  fi
}

case $mode in
  time) unit=ns ;;
  instructions) unit=instr ;;
  branches) unit=mis/d1 ;;
esac
printf "%-14s %12s %12s %9s %12s %9s\n" program "ours_$unit" "gs_$unit" ours/gs "lua_$unit" ours/lua
for entry in "${programs[@]}"; do
  IFS='|' read -r name units ours ps lua <<<"$entry"
  [[ -n $ONLY && ! $name =~ $ONLY ]] && continue
  [[ $have_gs == 0 ]] && ps=""
  [[ $have_lua == 0 ]] && lua=""
  if [[ $mode == time ]]; then
    measure_times "$units" "$ours" "$ps" "$lua"
    o=${result[0]} g=${result[1]} l=${result[2]}
  else
    o=$(measure_$mode ours "$ours" "$units")
    g=$(measure_$mode gs "$ps" "$units")
    l=$(measure_$mode lua "$lua" "$units")
  fi
  printf "%-14s %12s %12s %9s %12s %9s\n" "$name" "$o" "$g" "$(ratio "$o" "$g")" "$l" "$(ratio "$o" "$l")"
done
