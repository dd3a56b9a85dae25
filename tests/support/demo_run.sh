# Sourced by the shell tests of the demo game, with the folder of the programs and the demo's
# build folder as its arguments: game_run.sh's helpers, and in $d a folder of the test's own
# that holds the demo's archives.
#   source demo_run.sh BIN_DIR DEMO_BUILD
source "$(dirname "${BASH_SOURCE[0]}")/game_run.sh" "$1"
d="$work/demo"; mkdir -p "$d"
cp "$2"/*.pkx "$d"/

# run_demo NAME [TEXT]: TEXT (its backslash escapes read as printf reads them), or else what
# comes on standard input, saved in $d as NAME and run as the game's start script. A run that
# does not end with status 0 fails the test; what the scripts printed, without the CRs, is
# in $out.
run_demo() {
  if (($# > 1)); then printf '%b' "$2" > "$d/$1"; else cat > "$d/$1"; fi
  run_game "$d" "/* /s=$1"
  [[ $status -eq 0 ]] || fail "exit status $status (debug output in $d/debug.txt)"
  out=$(tr -d '\r' < "$d/tmp/QORGSOUT.TMP")
}
