#!/usr/bin/env bash
# Data files beside a packed game: the game reads its clear colour from a file whose name
# carries a level number; without the file it ends with status 1 naming it; a name that climbs
# out of the game's folder is refused even when the file it names exists.
source "$(dirname "$0")/common.bash"

# project NAME FILENAME: a project that reads three little-endian floats from FILENAME followed
# by the level number 2 (from 2.5) into its clear colour.
project() {
  cat >"$work/$1.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Application Caption="Data Clear" ClearColor="0 0 0 1" ResolutionIndex="0">
  <Declarations>
    <DefineConstant Name="Level" Value="2.5"/>
    <File Name="Colours" FileName="$2" FileNameFloatRef="Level" Encoding="1">
      <OnRead>
        <FileMoveData Property="App.ClearColor.R"/>
        <FileMoveData Property="App.ClearColor.G"/>
        <FileMoveData Property="App.ClearColor.B"/>
      </OnRead>
    </File>
  </Declarations>
  <OnBegin>
    <FileAction File="Colours"/>
  </OnBegin>
</Application>
XML
  mkdir -p "$work/$1"
  "$build/orva" pack "$work/$1.xml" -o "$work/$1/game" --player "$build/player-runtime"
}
magenta='\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x80\x3f'  # 1.0 0.0 1.0

# The file beside the game: the window is cleared magenta.
project found "colours/clear"
mkdir -p "$work/found/colours"
printf "$magenta" >"$work/found/colours/clear2"
start found "$work/found/game" -w -s
pid=$last_pid
id=$(find_window "Data Clear") || fail "game not run: $(cat "$work/found.err")"
read -r x y _ < <(window_geometry "$id")
wait_for_pixel $((x + 320)) $((y + 240)) "255,0,255" || fail "not cleared from the file: $(pixel $((x + 320)) $((y + 240)))"
"$build/orva_x11_helper" close "$id"
expect_exit "$pid" 0 "closing the game"

# The same game without its file: the error box, status 1 and the file's name on stderr.
rm "$work/found/colours/clear2"
start missing "$work/found/game" -w -s
pid=$last_pid
dismiss_error_box
expect_exit "$pid" 1 "missing data file"
grep -q '^ORVA Error: Cannot read data file "colours/clear2"' "$work/missing.err" ||
  fail "no message naming the file: $(cat "$work/missing.err")"

# A name that leaves the game's folder, although the file it names is there.
project climber "../clear"
printf "$magenta" >"$work/clear2"
start climber "$work/climber/game" -w -s
pid=$last_pid
dismiss_error_box
expect_exit "$pid" 1 "a name with .."
grep -q '^ORVA Error: Data file "\.\./clear2" is refused' "$work/climber.err" ||
  fail "not refused: $(cat "$work/climber.err")"
echo "files_data: ok"
