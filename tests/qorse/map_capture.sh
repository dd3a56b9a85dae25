# Sourced by the golden tests of the demo map and by tools/update-golden, after game_run.sh:
#   capture_map DEMO_BUILD DEMO_SOURCE FOLDER [SCRIPT PICTURE [ARGUMENTS...]]
#                                                the headless game in FOLDER on the demo's data
#                                                (the writers' output in DEMO_BUILD, the
#                                                scripts in DEMO_SOURCE) runs SCRIPT (a file
#                                                here, map_golden.gs unless given), with the
#                                                further command line ARGUMENTS, and leaves
#                                                FOLDER/PICTURE (MAP.BMP)
#   capture_digest BMP                           the size and the SHA-256 of the pixel rows
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

capture_map() {
  local build=$1 source=$2 dir=$3 script=${4:-map_golden.gs} picture=${5:-MAP.BMP}
  shift $(( $# < 5 ? $# : 5 ))
  mkdir -p "$dir"
  cp "$build"/*.TIL "$build"/*.LBM "$build"/*.KEL "$build"/*.H "$dir"/
  cp "$source"/*.gs "$dir"/
  cp "$here/$script" "$dir"/
  run_game "$dir" "/* /nopkx /s=$script" "$@"
  [[ $status -eq 0 ]] || fail "the capture run ended with status $status"
  [[ -s "$dir/$picture" ]] || fail "the capture run left no $picture (debug output in $dir/debug.txt)"
}

capture_digest() {
  python3 - "$1" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
offset, = struct.unpack_from('<I', data, 10)
width, height = struct.unpack_from('<ii', data, 18)
bits, = struct.unpack_from('<H', data, 28)
stride = (width * bits // 8 + 3) // 4 * 4
rows = abs(height)
if len(data) < offset + stride * rows:
    sys.exit('short picture')
print('size %d %d' % (width, rows))
print('sha256 %s' % hashlib.sha256(data[offset:offset + stride * rows]).hexdigest())
PY
}
