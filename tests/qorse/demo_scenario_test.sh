#!/usr/bin/env bash
# The demo's scenario, run headless from the demo's archives on the world map the demo builds:
# the scenario map is saved, the faith selection screen shows the two leaders over the demo's
# own background picture, the chosen leader is kept as a leader file, and the scenario chosen
# by number starts the game, whose procedure makes two players of two faiths on that map.
#   demo_scenario_test.sh BIN_DIR DEMO_BUILD
set -euo pipefail
source "$(dirname "$0")/../support/demo_run.sh" "$1" "$2"
run_demo scenario_demo.gs '10 dict begin\n/mapnowalk true def\n"map.gs" run\n"scenario.gs" run\nend\nexitapp\n'
# The leaders stand at (8, 14) and (16, 10) of the screen's 24 x 24 cells; the scenario's
# players 0 and 1 follow Life and Death on the 64 x 48 world map.
want='"The scenario map is in DEMO.SCM"
"The faith selection screen shows its leaders"
"It stands on the screen'"'"'s own background picture"
"Life"
344
"Death"
256
"The chosen leader is in custldr/LIFE.LDR"
"Scenario 1 is chosen"
"The scenario begins:"
1
0
"Life"
1
"Death"
64
48
"The game runs on the map screen"'
expect_output "$d" "$want"
python3 - "$d/DEMO.SCM" "$d/custldr/LIFE.LDR" <<'PY' || fail "the scenario map or the leader file is not as written"
import struct, sys
scm = open(sys.argv[1], 'rb').read()
assert struct.unpack_from('<iii', scm, 0) == (111, 64, 48), struct.unpack_from('<iii', scm, 0)
ldr = open(sys.argv[2], 'rb').read()
# one spell table, 30 purchases, the stronghold (set), the great temple, the barter points,
# then the army: its sprite base, facing, owner 0 and one unit
assert struct.unpack_from('<iii', ldr, 792) == (1, 0, 0)
assert struct.unpack_from('<ii', ldr, 804 + 28) == (0, 1)
gold, food, crystals, fame, difficulty = struct.unpack_from('<5i', ldr, len(ldr) - 20)
assert (gold, food, crystals, fame) == (300, 0, 0, 0), (gold, food, crystals, fame)
PY
echo "demo_scenario_test: the scenario started with its two faiths"
