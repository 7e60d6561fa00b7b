#!/usr/bin/env bash
# Tests the Windows package under Wine (Debian's wine64) and Xvfb; run it after
# scripts/build-windows.sh. Every program runs from the unzipped package (its DLLs
# only, no build folder on the path):
#   1. the test programs that need neither a display nor a server (file layer,
#      child processes and library loading, world, edit, edits while the world is
#      busy, edits killed part-way, custom-block scan, chunk streaming), and the
#      custom-block database's tests against a MariaDB server on loopback;
#   2. voxmire-tool.exe capture, inject (also turned and mirrored), stats, delete-chunks,
#      set-player and restore on a generated world in a folder with a non-ASCII
#      name: files and rows identical to those of this machine's voxmire-tool on
#      the same input;
#   3. replacing a file that another program holds open: a clear error, the old
#      file intact, no temporary file left; a write cut short by a full disk (a
#      file-size limit, which Wine's writes meet as Linux's do): the old file
#      intact byte for byte;
#   4. voxmire.exe on the demo world for a fixed number of frames: exit 0 and a
#      screenshot of textured terrain; and once on a world in a non-ASCII folder,
#      where a chunk is deleted through the menus and restored again.
# Prints one PASS or FAIL line per check and "test-windows: N passed, N failed" at the
# end; the exit code is 1 when a check failed.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-windows/windows"
HOST_TOOL="$ROOT/build-windows/host/bin/voxmire-tool"
ZIP="$ROOT/build-windows/voxmire-windows-x64.zip"
WORK="$ROOT/build-windows/test"
WINE=/usr/lib/wine/wine64

for needed in "$ZIP" "$HOST_TOOL" "$BUILD/bin/world_tests.exe" "$BUILD/bin/hold_file.exe" \
  "$BUILD/bin/write_atomically.exe" "$WINE"; do
  [[ -e "$needed" ]] || { echo "test-windows: $needed is missing: run scripts/build-windows.sh first" >&2; exit 1; }
done

rm -rf "$WORK"
mkdir -p "$WORK"
export WINEPREFIX="$ROOT/build-windows/wine-prefix" WINEDEBUG=-all
unzip -q "$ZIP" -d "$WORK/package"
PACKAGE="$WORK/package/Voxmire"

# A path of this machine as Wine's Z: drive names it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

failures=0
passes=0
check() {
  local name="$1"
  shift
  if "$@"; then
    echo "PASS $name"
    passes=$((passes + 1))
  else
    echo "FAIL $name"
    failures=$((failures + 1))
  fi
}

wine_in_package() { (cd "$PACKAGE" && WINEPATH="$(windows_path "$PACKAGE")" nice -n 19 "$WINE" "$@"); }

# The first start makes the Wine prefix; its messages are not the tests'.
wine_in_package cmd /c exit >/dev/null 2>&1

# ---- 1. Test programs ------------------------------------------------------------------
run_test_program() {
  local program="$1"
  (cd "$BUILD/bin" && WINEPATH="$(windows_path "$PACKAGE")" timeout 1200 nice -n 19 "$WINE" "$program.exe" \
    >"$WORK/$program.log" 2>&1) || { tail -n 30 "$WORK/$program.log"; return 1; }
  grep -q '^\[  PASSED  \]' "$WORK/$program.log" && ! grep -q '^\[  FAILED  \]' "$WORK/$program.log"
}
for program in platform_os_tests world_tests edit_tests crash_consistency_tests customblocks_scan_tests \
  streaming_tests; do
  check "$program.exe under Wine" run_test_program "$program"
done
# The shared custom-block database through the package's MariaDB client, against
# a throw-away server on this machine's loopback.
export BUILD WORK PACKAGE WINE WINEPREFIX
export -f run_test_program windows_path
check "customblocks_database_tests.exe under Wine, against a MariaDB server" \
  env VOXMIRE_BUILD_DIR="$WORK" "$ROOT/scripts/with-test-database.sh" \
  bash -c 'run_test_program customblocks_database_tests'

# ---- 2. The tool's edits, against this machine's tool ----------------------------------
WORLD_NAME="Wörld 世界"
"$HOST_TOOL" gen-world "$WORK/linux" --seed 31337 --radius 3 --name "$WORLD_NAME" >/dev/null
mkdir -p "$WORK/windows"
cp -r "$WORK/linux/$WORLD_NAME" "$WORK/windows/"

# Rows of the chunk database and every other file of the world folder.
world_contents() {
  python3 - "$1" <<'EOF'
import hashlib, os, sqlite3, sys
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    if name == "chunkdata.sqlite":
        with sqlite3.connect(path) as db:
            for table, in db.execute("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"):
                for row in db.execute(f'SELECT * FROM "{table}" ORDER BY 1'):
                    print(table, [hashlib.sha256(v).hexdigest() if isinstance(v, bytes) else v for v in row])
    elif os.path.isfile(path):
        print(name, hashlib.sha256(open(path, "rb").read()).hexdigest())
EOF
}

same_worlds() {
  diff <(world_contents "$WORK/linux/$WORLD_NAME") <(world_contents "$WORK/windows/$WORLD_NAME") >"$WORK/world.diff"
}

# The newest backup's records of each tool.
same_backup_records() {
  local linux windows
  linux="$(ls -d "$WORK/linux-backups/$WORLD_NAME"/*/ | sort | tail -n1)"
  windows="$(ls -d "$WORK/windows-backups/$WORLD_NAME"/*/ | sort | tail -n1)"
  cmp -s "$linux/records.bin" "$windows/records.bin"
}

# One edit by both tools: the same exit code, then the same world.
both_tools() {
  local linux_code windows_code
  "$HOST_TOOL" "$@" >"$WORK/linux.out" 2>&1
  linux_code=$?
  wine_in_package voxmire-tool.exe "${WINDOWS_ARGS[@]}" >"$WORK/windows.out" 2>&1
  windows_code=$?
  if [[ $linux_code -ne 0 || $windows_code -ne 0 ]]; then
    echo "exit codes: Linux $linux_code, Windows $windows_code"
    cat "$WORK/linux.out" "$WORK/windows.out"
    return 1
  fi
  same_worlds || { head -n 20 "$WORK/world.diff"; return 1; }
}

LW="$WORK/linux/$WORLD_NAME"
WW="$(windows_path "$WORK/windows/$WORLD_NAME")"
LB=(--backups "$WORK/linux-backups")
WB=(--backups "$(windows_path "$WORK/windows-backups")")
DEFS=(--definitions "$ROOT/resources/demo.xml")

WINDOWS_ARGS=(capture "$WW" 0 176 0 17 33 17 "$(windows_path "$WORK/windows/box.cySch")")
check "capture: the same world and schematic" \
  both_tools capture "$LW" 0 176 0 17 33 17 "$WORK/linux/box.cySch" "${DEFS[@]}"
check "capture: the schematic files are byte-identical" cmp -s "$WORK/linux/box.cySch" "$WORK/windows/box.cySch"

WINDOWS_ARGS=(inject "$WW" "$(windows_path "$WORK/windows/box.cySch")" -36 176 -36 "${WB[@]}")
check "inject: the same rows and chunk files" \
  both_tools inject "$LW" "$WORK/linux/box.cySch" -36 176 -36 "${DEFS[@]}" "${LB[@]}"
check "inject: the same backup records" same_backup_records

WINDOWS_ARGS=(inject "$WW" "$(windows_path "$WORK/windows/box.cySch")" -36 176 10 --turn 90 --mirror x "${WB[@]}")
check "inject --turn 90 --mirror x: the same rows and chunk files" \
  both_tools inject "$LW" "$WORK/linux/box.cySch" -36 176 10 --turn 90 --mirror x "${DEFS[@]}" "${LB[@]}"

# The same counts of a box and of the whole world (standard output only: progress lines come with time).
same_statistics() {
  "$HOST_TOOL" stats "$LW" "$@" "${DEFS[@]}" 2>/dev/null | tr -d '\r' >"$WORK/linux-stats.out"
  wine_in_package voxmire-tool.exe stats "$WW" "$@" 2>/dev/null | tr -d '\r' >"$WORK/windows-stats.out"
  [[ -s "$WORK/linux-stats.out" ]] || { echo "no statistics"; return 1; }
  diff "$WORK/linux-stats.out" "$WORK/windows-stats.out"
}
check "stats: the same counts of a box" same_statistics -40 170 -40 60 40 60
check "stats: the same counts of the whole world" same_statistics

WINDOWS_ARGS=(delete-chunks "$WW" 0,0,40,40 "${WB[@]}")
check "delete-chunks: the same rows and chunk files" both_tools delete-chunks "$LW" 0,0,40,40 "${LB[@]}"
check "delete-chunks: the same backup records" same_backup_records

WINDOWS_ARGS=(set-player "$WW" 3 70 -5)
check "set-player: the same metadata file" both_tools set-player "$LW" 3 70 -5

WINDOWS_ARGS=(restore "$WW" "${WB[@]}")
check "restore: the same rows and chunk files" both_tools restore "$LW" "${LB[@]}"

# ---- 3. A file another program holds open ----------------------------------------------
held_file_is_reported() {
  local metadata="$WORK/windows/$WORLD_NAME/WorldMetadata1.important" before code
  before="$(sha256sum <"$metadata")"
  # hold_file.exe keeps the file open as the game does; Windows then refuses to replace it.
  (cd "$BUILD/bin" && WINEPATH="$(windows_path "$PACKAGE")" nice -n 19 "$WINE" hold_file.exe \
    "$(windows_path "$metadata")" 15 >"$WORK/holder.out" 2>&1) &
  local holder=$!
  for _ in $(seq 100); do grep -q holding "$WORK/holder.out" 2>/dev/null && break; sleep 0.1; done
  wine_in_package voxmire-tool.exe set-player "$WW" 9 9 9 >"$WORK/held.out" 2>&1
  code=$?
  wait "$holder"
  cat "$WORK/held.out"
  [[ $code -eq 1 ]] && grep -q 'another program' "$WORK/held.out" &&
    [[ "$(sha256sum <"$metadata")" == "$before" ]] &&
    [[ -z "$(find "$WORK/windows/$WORLD_NAME" -name '*.tmp*')" ]]
}
check "a file held open by another program: reported, the old file intact" held_file_is_reported

# write_atomically.exe replaces a file of 3000 bytes with one of 10000 while the
# files of its process may grow to LIMIT KiB only. Prints the tool's words.
write_under_limit() {  # file, limit in KiB (empty: none)
  local limit="$2"
  (
    cd "$BUILD/bin" || exit 3
    export WINEPATH="$(windows_path "$PACKAGE")"
    trap '' XFSZ
    [[ -z "$limit" ]] || ulimit -f "$limit"
    exec nice -n 19 "$WINE" write_atomically.exe "$(windows_path "$1")" 10000
  ) 2>&1 | cat
  return "${PIPESTATUS[0]}"
}
full_disk_keeps_the_old_file() {
  local folder="$WORK/full disk $WORLD_NAME" before
  rm -rf "$folder"
  mkdir -p "$folder"
  head -c 3000 /dev/urandom >"$folder/prefs.ini"
  before="$(sha256sum <"$folder/prefs.ini")"
  # Wine's server writes its registry files: it is started without the limit and
  # kept until these writes are done.
  /usr/lib/wine/wineserver64 -p
  local limit code failed=
  for limit in 0 1 4; do
    write_under_limit "$folder/prefs.ini" "$limit" >"$WORK/limited.out"
    code=$?
    cat "$WORK/limited.out"
    [[ $code -eq 1 ]] && grep -q 'cannot write' "$WORK/limited.out" &&
      [[ "$(sha256sum <"$folder/prefs.ini")" == "$before" ]] &&
      [[ "$(ls -A "$folder")" == prefs.ini ]] || { failed="limit $limit KiB"; break; }
  done
  /usr/lib/wine/wineserver64 -k
  [[ -z "$failed" ]] || { echo "$failed"; return 1; }
  # Without a limit the same write replaces the file.
  write_under_limit "$folder/prefs.ini" "" && [[ "$(stat -c %s "$folder/prefs.ini")" -eq 10000 ]]
}
check "a write cut short by a full disk: reported, the old file intact byte for byte" full_disk_keeps_the_old_file

# ---- 4. The viewer -----------------------------------------------------------------------
# Grass tops and dirt sides in the lower part of the picture, as the Linux end-to-end test asks.
shows_terrain() {
  python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
at, idat = 8, b""
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        idat += body
    at += 12 + length
assert depth == 8 and colour in (2, 6) and interlace == 0
channels = 3 if colour == 2 else 4
stride = width * channels
raw = zlib.decompress(idat)
rows, previous = [], bytearray(stride)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        left = line[i - channels] if i >= channels else 0
        up, corner = previous[i], previous[i - channels] if i >= channels else 0
        if kind == 1: line[i] = (line[i] + left) & 255
        elif kind == 2: line[i] = (line[i] + up) & 255
        elif kind == 3: line[i] = (line[i] + (left + up) // 2) & 255
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
    rows.append(line)
    previous = line
grass = soil = samples = 0
for y in range(120, height, 4):
    for x in range(0, width, 4):
        r, g, b = rows[y][x * channels:x * channels + 3]
        samples += 1
        grass += g > r + 30 and g > b + 30
        soil += r > b + 30 and g > b and r > 80
print(f"{width}x{height}: grass {grass}, soil {soil} of {samples} samples")
sys.exit(0 if grass > samples / 10 and soil > samples / 20 else 1)
EOF
}

run_viewer() {  # world folder, screenshot, further options
  local world="$1" shot="$2"
  shift 2
  # Wine's desktop process keeps the display it was started with: the earlier runs
  # had none, so this one waits until their Wine session has ended.
  /usr/lib/wine/wineserver64 -w
  (cd "$PACKAGE" && WINEPATH="$(windows_path "$PACKAGE")" timeout 900 nice -n 19 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$WINE" voxmire.exe --world "$(windows_path "$world")" --frames 300 --screenshot "$(windows_path "$shot")" \
    "$@" >"$shot.log" 2>&1) || { tail -n 30 "$shot.log"; return 1; }
}
viewer_shows_terrain() {  # world folder, screenshot
  run_viewer "$1" "$2" && shows_terrain "$2"
}
check "voxmire.exe shows the demo world's terrain" viewer_shows_terrain "$PACKAGE/demo-world/My Great World" "$WORK/demo.png"
mkdir -p "$WORK/viewer"
cp -r "$PACKAGE/demo-world/My Great World" "$WORK/viewer/$WORLD_NAME"
check "voxmire.exe opens a world in a non-ASCII folder" viewer_shows_terrain "$WORK/viewer/$WORLD_NAME" "$WORK/non-ascii.png"

# Through the menus: a marker area ahead of the player, its chunk deleted after a
# Yes, then Restore last change in a second run gives back every byte.
menu_edits_in_a_non_ascii_folder() {
  local world="$WORK/viewer/$WORLD_NAME"
  "$HOST_TOOL" set-player "$world" 12 70 12 >/dev/null || return 1
  local original
  original="$(world_contents "$world")"
  printf '30 menu 20\n31 key-tap RETURN\n33 answer yes\n33 menu 23\n' >"$WORK/delete.script"
  run_viewer "$world" "$WORK/delete.png" --script "$(windows_path "$WORK/delete.script")" || return 1
  grep -a 'AffectedChunk: Chunks: 1' "$WORK/delete.png.log" || { tail -n 20 "$WORK/delete.png.log"; return 1; }
  [[ "$(world_contents "$world")" != "$original" ]] || { echo "the world did not change"; return 1; }
  printf '5 answer yes\n5 menu 25\n' >"$WORK/restore.script"
  run_viewer "$world" "$WORK/restore.png" --script "$(windows_path "$WORK/restore.script")" || return 1
  [[ "$(world_contents "$world")" == "$original" ]] || { echo "the restore did not give back every byte"; return 1; }
}
check "voxmire.exe deletes a chunk through the menus in a non-ASCII folder, and restores it" \
  menu_edits_in_a_non_ascii_folder

echo "test-windows: $passes passed, $failures failed"
exit "$((failures > 0 ? 1 : 0))"
