# Sourced by the golden test of the demo map and by tools/update-golden, after game_run.sh:
#   capture_map DEMO_BUILD DEMO_SOURCE FOLDER   the headless game in FOLDER on the demo's data
#                                                (the writers' output in DEMO_BUILD, the
#                                                scripts in DEMO_SOURCE) runs map_golden.gs,
#                                                which leaves FOLDER/MAP.BMP
#   capture_digest BMP                           the size and the SHA-256 of the pixel rows
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

capture_map() {
  local build=$1 source=$2 dir=$3
  mkdir -p "$dir"
  cp "$build"/*.TIL "$build"/*.LBM "$build"/*.KEL "$build"/*.H "$dir"/
  cp "$source"/*.gs "$dir"/
  cp "$here/map_golden.gs" "$dir"/
  run_game "$dir" "/* /nopkx /s=map_golden.gs"
  [[ $status -eq 0 ]] || fail "the capture run ended with status $status"
  [[ -s "$dir/MAP.BMP" ]] || fail "the capture run left no MAP.BMP (debug output in $dir/debug.txt)"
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
