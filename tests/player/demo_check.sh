#!/bin/sh
# The demo data: make_demo_game writes a game folder whose tracks the music
# player saves with --export flac (every one, checked with flac -t, into the
# music folder three levels above the game root) and whose screen its --shot
# shows with the third track playing.
# Usage: demo_check.sh MAKE_DEMO_GAME PLAYER
set -eu
demo=$1
player=$2
tmp=$(mktemp -d /tmp/brakmar_demo.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "demo_check: $*" >&2; exit 1; }

"$demo" "$tmp/game" >/dev/null || fail "make_demo_game failed"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

out=$(cd "$tmp" && "$player" "$tmp/game" --export flac) || fail "--export flac ended with $?"
n=$(ls "$tmp/game/music" | grep -c '\.flac$' || true)
[ "$n" -ge 4 ] || fail "only $n tracks saved"
[ "$out" = "saved $n of $n tracks to $tmp/game/music" ] || fail "summary line: $out"
[ ! -e "$tmp/game/game/brakmar2/linux/music" ] || fail "music folder inside the game root"
for f in "$tmp/game/music"/*.flac; do
    flac -t -s "$f" 2>/dev/null || fail "flac -t: $f"
done
[ -f "$tmp/game/music/01 - Main Menu.flac" ] || fail "no 01 - Main Menu.flac"

(cd "$tmp" && "$player" "$tmp/game" --shot "$tmp/shot.bmp") || fail "--shot ended with $?"
# The third track (list line 4: each category has a header) is selected:
# its bar is orange; the elapsed time shows the digit 0 of alpha_number.bmp.
/usr/bin/python3 - "$tmp/shot.bmp" <<'PY' || fail "shot pixels"
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
assert im.size == (1024, 768), im.size
r, g, b = im.getpixel((300, 154 + 26 * 4 + 20))
assert r > 200 and 110 < g < 170 and b < 80, (r, g, b)
r, g, b = im.getpixel((770, 237))
assert (r, g, b) == (20, 250, 100), (r, g, b)
PY
echo "demo_check: $n tracks saved, shot drawn"
