#!/usr/bin/env bash
# orva run: a text project played at once (its clear colour on screen, Escape ends it with status
# 0), compile errors reported with status 1, and --watch: a save by rename changes the colour on
# screen in the same window; a save with an error prints it and keeps the old colour; the next
# good save is picked up again; a data file the game reads (named in a FileName element, with a
# number) reloads it as well.
source "$(dirname "$0")/common.bash"
orva=$build/orva

# project COLOUR [EXTRA [CAPTION]]: writes $work/game/game.xml by rename, as many editors save.
mkdir -p "$work/game"
project() {
  cat >"$work/game/.game.xml.new" <<XML
<Application Caption="${3:-Run Test}" ClearColor="$1" ResolutionIndex="0" ${2:-}/>
XML
  mv "$work/game/.game.xml.new" "$work/game/game.xml"
}

# Plain run: the window shows the colour; Escape ends orva with the player's status 0.
project "0 1 0 1"
start plain "$orva" run "$work/game/game.xml" -s
pid=$last_pid
id=$(find_window "Run Test") || fail "no window: $(cat "$work/plain.err")"
read -r x y _ < <(window_geometry "$id")
wait_for_pixel $((x + 320)) $((y + 240)) "0,255,0" || fail "not cleared green"
xdotool windowfocus "$id"
xdotool key Escape
expect_exit "$pid" 0 "Escape in orva run"
[[ -z "$(ls -A "$work/game" | grep -v '^game.xml$')" ]] || fail "orva run left files behind: $(ls -A "$work/game")"

# Errors: printed as orva build prints them, status 1, no window.
printf '<Application Caption="Bad" Colour="1 0 0"/>\n' >"$work/bad.xml"
start bad "$orva" run "$work/bad.xml" -s
expect_exit "$last_pid" 1 "orva run on a project with errors"
grep -q "bad.xml:1:[0-9]*: error: .*Colour" "$work/bad.err" || fail "no compile error: $(cat "$work/bad.err")"

# --watch: a saved change replaces the running project in the same window.
project "0 1 0 1"
start watch "$orva" run --watch "$work/game/game.xml" -s
pid=$last_pid
id=$(find_window "Run Test") || fail "no window under --watch: $(cat "$work/watch.err")"
read -r x y _ < <(window_geometry "$id")
wait_for_pixel $((x + 320)) $((y + 240)) "0,255,0" || fail "not cleared green under --watch"
project "0 0 1 1"
wait_for_pixel $((x + 320)) $((y + 240)) "0,0,255" 10 || fail "the saved change was not picked up"
[[ $(find_window "Run Test" 0) == "$id" ]] || fail "the reload opened another window"

# A save with an error: the message is printed and the blue game keeps running.
project "1 0 0 1" 'Bogus="1"'
wait_for_line "$work/watch.err" "game.xml:1:[0-9]*: error: .*Bogus" 10 || fail "no error printed: $(cat "$work/watch.err")"
sleep 1
running "$pid" || fail "orva run --watch ended on an error: $(cat "$work/watch.err")"
[[ $(pixel $((x + 320)) $((y + 240))) == "0,0,255" ]] || fail "the old version did not keep running"

# Fixed again: picked up, with the new caption.
project "1 0 0 1" "" "Run Test Two"
id2=$(find_window "Run Test Two" 10) || fail "the fixed project was not picked up"
[[ "$id2" == "$id" ]] || fail "the fixed project opened another window"
wait_for_pixel $((x + 320)) $((y + 240)) "255,0,0" 10 || fail "not cleared red after the fix"
# The folder removed and made again: said once; when it is back with the project, it is played.
rm -rf "$work/game"
wait_for_line "$work/watch.err" "the folder .*/game is gone; watching for it to come back" 10 ||
  fail "the folder's removal was not noticed: $(cat "$work/watch.err")"
sleep 1.5
[[ $(grep -c "is gone" "$work/watch.err") == 1 ]] || fail "the removal was not said once: $(cat "$work/watch.err")"
mkdir "$work/game"
project "0 1 0 1" "" "Run Test Two"
wait_for_pixel $((x + 320)) $((y + 240)) "0,255,0" 10 || fail "not picked up once the folder was back: $(cat "$work/watch.err")"
grep -q "the folder .*/game is back" "$work/watch.err" || fail "the folder's return was not said"

# Replaced by another folder of the same name (a checkout switched, an archive unpacked).
mkdir "$work/game.new"
printf '<Application Caption="Run Test Two" ClearColor="0 0 1 1" ResolutionIndex="0"/>\n' >"$work/game.new/game.xml"
mv "$work/game" "$work/game.old"
mv "$work/game.new" "$work/game"
wait_for_pixel $((x + 320)) $((y + 240)) "0,0,255" 10 || fail "the replaced folder was not watched: $(cat "$work/watch.err")"
# Saves into the new folder are seen.
project "1 0 0 1" "" "Run Test Two"
wait_for_pixel $((x + 320)) $((y + 240)) "255,0,0" 10 || fail "a save in the replaced folder was missed"

# A folder that cannot be read for a moment (root reads every folder: not tested as root).
if [[ $(id -u) != 0 ]]; then
  chmod 000 "$work/game"
  wait_for_line "$work/watch.err" "the folder .*/game cannot be read" 10 || fail "the unreadable folder was not noticed"
  chmod 755 "$work/game"
  project "0 1 0 1" "" "Run Test Two"
  wait_for_pixel $((x + 320)) $((y + 240)) "0,255,0" 10 || fail "not picked up once the folder could be read"
fi
running "$pid" || fail "orva run --watch ended: $(cat "$work/watch.err")"
xdotool windowfocus "$id"
xdotool key Escape
expect_exit "$pid" 0 "Escape under --watch"

# A data file named in a FileName element, with a number: saving it reloads the game, which
# reads the new colour.
mkdir -p "$work/data/levels"
cat >"$work/data/game.xml" <<'XML'
<Application Caption="Run Data" ClearColor="0 0 0 1" ResolutionIndex="0">
  <Declarations>
    <DefineConstant Name="Level" Value="2"/>
    <File Name="Colours" FileNameFloatRef="Level" Encoding="1">
      <FileName>levels/clear</FileName>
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
printf '\x00\x00\x80\x3f\x00\x00\x00\x00\x00\x00\x80\x3f' >"$work/data/levels/clear2"  # 1 0 1
start data "$orva" run --watch "$work/data/game.xml" -s
pid=$last_pid
id=$(find_window "Run Data") || fail "no window for the data game: $(cat "$work/data.err")"
read -r x y _ < <(window_geometry "$id")
wait_for_pixel $((x + 320)) $((y + 240)) "255,0,255" || fail "not cleared from the data file"
printf '\x00\x00\x00\x00\x00\x00\x80\x3f\x00\x00\x00\x00' >"$work/data/levels/.new"  # 0 1 0
mv "$work/data/levels/.new" "$work/data/levels/clear2"
wait_for_pixel $((x + 320)) $((y + 240)) "0,255,0" 10 || fail "the saved data file was not picked up: $(cat "$work/data.err")"
xdotool windowfocus "$id"
xdotool key Escape
expect_exit "$pid" 0 "Escape in the data game"
echo "run_watch: ok"
