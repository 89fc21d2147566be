#!/usr/bin/env bash
# What every orva command writes and reads, tried as a careless and as a hostile user would:
# outputs replace a file whole or write into a device, never follow or consume a planted name,
# never overwrite the command's own inputs; inputs that are pipes, devices or folders are refused
# without waiting on them. Grouped by command, as tables of cases.
source "$(dirname "$0")/tool_common.bash"
orva=$(cd "$build" && pwd)/orva
game=$(cd "$tests" && pwd)/fixtures/platform_clear.xml
cd "$work"
cp "$game" game.xml
printf 'raw pixels' >pixels.raw
printf '<Application><Content><Bitmap><Producers><BitmapFromFile><PixelData File="pixels.raw"/></BitmapFromFile></Producers></Bitmap><File FileName="level.dat"/></Content></Application>\n' >named.xml
printf 'level' >level.dat
# The data files a game reads, in every form a project names them: a FileName element, and
# numbered names (the game appends a number it computes) beside the project and in a folder.
cat >data.xml <<'XML'
<Application>
  <Declarations>
    <DefineConstant Name="N" Value="1"/>
    <File Name="Element"><FileName>element.dat</FileName></File>
    <File Name="Bars" FileName="bars" FileNameFloatRef="N"/>
    <File Name="Level" FileName="sub/lvl" FileNameFloatRef="N"/>
    <File Name="R" FileName="r" FileNameFloatRef="N"/>
  </Declarations>
</Application>
XML
mkdir -p sub
printf 'element' >element.dat
printf 'bars' >bars1
printf 'lvl' >sub/lvl1
ln bars1 bars-copy
# A project in a folder named game: a site written beside it would put its game/ over it.
mkdir -p web/game
cp data.xml bars1 web/game/
"$orva" build game.xml -o game.orva 2>/dev/null || fail "the fixture does not build"
# pack --web copies its runtime's two files; any will do here.
mkdir -p runtime
printf 'js' >runtime/orva.js
printf 'wasm' >runtime/orva.wasm
runtime=$(dirname "$orva")/player-runtime

# run STATUS COMMAND...: runs under a time limit (a wait on a pipe fails as 124), with its
# output in out and err.
run() {
  local want=$1 status=0
  shift
  timeout 20 "$@" >out 2>err || status=$?
  [[ $status == "$want" ]] || fail "$* ended with $status, expected $want: $(cat err)"
}

# ---- every writing command: an output that is one of its inputs is refused, naming both, and
# the input is left as it was.
sum() { md5sum "$1" | cut -d' ' -f1; }
while IFS='|' read -r what target command; do
  [[ -z "$what" ]] && continue
  before=$(sum "$target")
  eval "run 1 $command"
  grep -q "refusing to write" err && grep -q "same file as" err || fail "$what: $(cat err)"
  [[ $(sum "$target") == "$before" ]] || fail "$what: the input was changed"
done <<EOF
build over its project|game.xml|"\$orva" build game.xml -o game.xml
build over a File= it names|pixels.raw|"\$orva" build named.xml -o pixels.raw
build over a data file the game reads|level.dat|"\$orva" build named.xml -o level.dat
dump over its image|game.orva|"\$orva" dump game.orva -o game.orva
pack over its project|game.xml|"\$orva" pack game.xml -o game.xml --player "\$runtime"
pack over the runtime it packs|$runtime|"\$orva" pack game.xml -o "\$runtime"
pack over orva itself|$orva|"\$orva" pack game.xml -o "\$orva" --player "\$runtime"
shot over its project|game.xml|"\$orva" shot game.xml -o game.xml
audio over its project|game.xml|"\$orva" audio game.xml --music M -o game.xml
run --record over the project|game.xml|"\$orva" run game.xml -w --record game.xml
run --last-frame over a data file|level.dat|"\$orva" run named.xml -w --last-frame level.dat
shot over a data file named in a FileName element|element.dat|"\$orva" shot data.xml -o element.dat
shot over a numbered data file|bars1|"\$orva" shot data.xml -o bars1
build over another name of a numbered data file|bars1|"\$orva" build data.xml -o bars-copy
build over a numbered data file in a folder|sub/lvl1|"\$orva" build data.xml -o sub/lvl1
audio over a numbered data file|bars1|"\$orva" audio data.xml --music M -o ./sub/../bars1
run --record over a numbered data file|sub/lvl1|"\$orva" run data.xml -w --record sub/lvl1
run --last-frame over a numbered data file|sub/lvl1|"\$orva" run data.xml -w --last-frame sub/lvl1
pack --web over a numbered data file|web/game/bars1|"\$orva" pack --web web/game/data.xml -o web --player runtime
EOF
# A numbered data file that is not there yet is refused as well; a name that only starts like one
# is not.
while IFS='|' read -r status output; do
  [[ -z "$status" ]] && continue
  run "$status" "$orva" shot data.xml -o "$output"
  [[ $status == 0 ]] || grep -q "would be a data file the game reads" err || fail "shot -o $output: $(cat err)"
done <<'EOF'
1|bars7
1|bars-12
1|sub/lvl0
0|run.rec
0|bars01
0|barsx
EOF

# ---- outputs: devices are written into, never replaced; planted names are left alone; a
# file keeps its permission bits; a failed write leaves the old file.
for device in /dev/null; do
  run 0 "$orva" build game.xml -o "$device"
  [[ -c "$device" ]] || fail "orva build replaced $device"
done
run 1 "$orva" build game.xml -o /dev/full
[[ -c /dev/full ]] || fail "orva build replaced /dev/full"
grep -q "cannot write '/dev/full'" err || fail "no message for /dev/full: $(cat err)"
printf 'precious' >victim
ln -s victim out.orva.tmp
printf 'notes' >notes.tmp
run 0 "$orva" build game.xml -o out.orva
run 0 "$orva" build game.xml -o notes
[[ $(cat victim) == precious && $(cat notes.tmp) == notes ]] || fail "a planted name was followed or consumed"
chmod 600 out.orva
run 0 "$orva" build game.xml -o out.orva
[[ $(stat -c %a out.orva) == 600 ]] || fail "the output lost its permission bits"
mkfifo sink.fifo
# The reading end is open before the command runs (a reader started in the background may not
# have opened it yet, and what is written into a pipe nobody reads is lost); the text is small
# enough to wait in the pipe.
exec {sink}<>sink.fifo
run 0 "$orva" dump game.orva -o sink.fifo
python3 -c 'import os, sys; os.set_blocking(int(sys.argv[1]), False); sys.stdout.buffer.write(os.read(int(sys.argv[1]), 1 << 16))' "$sink" >from-fifo
exec {sink}<&-
[[ -p sink.fifo && -s from-fifo ]] || fail "dump into a pipe"
mkdir folder.orva
run 1 "$orva" build game.xml -o folder.orva
grep -q "it is a folder" err || fail "no message for a folder output: $(cat err)"
leftovers=$(find . -name '.*.??????' | wc -l)
[[ $leftovers == 0 ]] || fail "temporary files left: $(find . -name '.*.??????')"
# A name of 248 to 255 bytes is written (its temporary file's name is cut to fit).
long=$(printf 'n%.0s' {1..255})
for name in "${long:0:248}" "$long"; do
  run 0 "$orva" build game.xml -o "$name"
  [[ -s "$name" ]] || fail "a name of ${#name} bytes was not written: $(cat err)"
done
# A link that leads nowhere is refused, as cp refuses it, and stays a link.
ln -s nowhere/game.orva dangling.orva
run 1 "$orva" build game.xml -o dangling.orva
[[ -L dangling.orva && ! -e nowhere ]] || fail "the dangling link was written through or replaced"
grep -q "which does not exist" err || fail "no message for a dangling link: $(cat err)"
# An empty -o is a command-line error, not the default name.
rm -f game.orva
run 2 "$orva" build game.xml -o ""
[[ ! -e game.orva ]] || fail "-o '' wrote the default name"

# ---- inputs: a pipe, a device or a folder given as the project or named by File= is refused
# at once with a message, never waited on.
mkfifo pipe.xml pipe.raw
mkdir folder.xml
printf '<Application><Content><Bitmap><Producers><BitmapFromFile><PixelData File="pipe.raw"/></BitmapFromFile></Producers></Bitmap></Content></Application>\n' >fifo-file.xml
ln -s /dev/zero zero.raw
printf '<Application><Content><Bitmap><Producers><BitmapFromFile><PixelData File="zero.raw"/></BitmapFromFile></Producers></Bitmap></Content></Application>\n' >outside.xml
while IFS='|' read -r project message; do
  [[ -z "$project" ]] && continue
  for command in check "build -o x.orva" "shot -o x.png"; do
    read -r -a words <<<"$command"
    run 1 "$orva" "${words[0]}" "$project" "${words[@]:1}"
    grep -q -- "$message" err || fail "$command $project: $(cat err)"
  done
done <<'EOF'
pipe.xml|not a regular file
/dev/zero|not a regular file
folder.xml|is a folder
fifo-file.xml|not a regular file
outside.xml|inside the project's folder
EOF

# ---- orva pack --web: the site is written beside its folder and swapped in whole, so a failed
# pack (here a file size limit standing for a full disk) leaves the old site as it was and no
# temporary folder; a folder holding anything the pack did not write, or the project itself, is
# refused; a single-file page carries at most 32 MB of game files; a data file name that is not
# UTF-8 text, which a page cannot hand to the game, is refused.
mkdir web-runtime
printf 'js' >web-runtime/orva.js
printf 'wasm' >web-runtime/orva.wasm
web() { run "$1" "$orva" pack --web "${@:2}" --player web-runtime; }
web 0 named.xml -o site
listing() { (cd site && find . -type f -exec md5sum {} + | sort); }
before=$(listing)
cp level.dat level.keep
head -c 300000 /dev/zero >level.dat
sed 's/<Application>/<Application Caption="Second">/' named.xml >second.xml
run 1 bash -c 'trap "" XFSZ; ulimit -f 100; exec "$0" "$@"' "$orva" pack --web second.xml -o site --player web-runtime
grep -q "cannot write 'site/game/level.dat'" err || fail "pack --web on a full disk: $(cat err)"
mv level.keep level.dat
[[ $(listing) == "$before" ]] || fail "a failed pack --web changed the old site"
[[ -z $(find . -name '.site.orva*') ]] || fail "a failed pack --web left its temporary folder"
printf 'stale' >site/game/stale.dat
web 0 named.xml -o site
[[ ! -e site/game/stale.dat && -f site/game/level.dat ]] || fail "pack --web kept a file of an earlier pack"
printf 'mine' >site/CNAME
web 1 named.xml -o site
grep -q "it holds 'CNAME'" err && [[ $(cat site/CNAME) == mine ]] || fail "pack --web over a folder with other files: $(cat err)"
mkdir -p proj/game
cp game.xml proj/game/game.xml
web 1 proj/game/game.xml -o proj
grep -q "it holds the project" err && [[ -f proj/game/game.xml ]] || fail "pack --web over the project's folder: $(cat err)"
truncate -s 32000001 level.dat
web 1 --single-file named.xml -o big.html
grep -q "more than the 32 MB a single-file page carries; pack the site as a folder" err || fail "a 32 MB single file: $(cat err)"
[[ ! -e big.html ]] || fail "a refused single file was written"
printf 'level' >level.dat
printf '<Application><Content><File FileName="lvl\377.dat"/></Content></Application>\n' >latin.xml
printf 'level' >$'lvl\377.dat'
web 1 latin.xml -o latin-site
grep -q "'lvl.xFF.dat' is not UTF-8 text" err && [[ ! -e latin-site ]] || fail "pack --web of a name a page cannot hold: $(cat err)"

# A File= that is missing says so.
printf '<Application><Content><Bitmap><Producers><BitmapFromFile><PixelData File="nope.png"/></BitmapFromFile></Producers></Bitmap></Content></Application>\n' >nope.xml
run 1 "$orva" check nope.xml
grep -q "cannot read the file 'nope.png': No such file or directory" err || fail "missing File=: $(cat err)"

# ---- pack --web takes the data files by the player's rules: every form of name (a FileName
# element, numbered names), none that leads outside the game's folder.
run 0 "$orva" pack --web data.xml -o data-site --player runtime
for name in element.dat bars1 sub/lvl1; do
  cmp -s "$name" "data-site/game/$name" || fail "pack --web left out $name: $(cat err)"
done
[[ ! -e data-site/game/bars01 && ! -e data-site/game/bars-copy ]] || fail "pack --web took a file the game cannot read"
mkdir -p escape
printf 'secret' >outside.dat
printf '<Application><Content><File Name="A" FileName="a.dat"/></Content></Application>\n' >escape/game.xml
ln -s ../outside.dat escape/a.dat
for form in "-o escape-site" "--single-file -o escape.html"; do
  read -r -a words <<<"$form"
  run 1 "$orva" pack --web escape/game.xml "${words[@]}" --player runtime
  grep -q 'Data file "a.dat" is refused: it leads outside the game'"'"'s folder' err || fail "pack --web $form: $(cat err)"
done
[[ ! -e escape-site && ! -e escape.html ]] || fail "a refused pack wrote something"

# ---- orva new never replaces anything.
printf 'mine' >mine.xml
run 1 "$orva" new mine.xml
[[ $(cat mine.xml) == mine ]] || fail "orva new replaced a file"
run 1 "$orva" new /dev/null
[[ -c /dev/null ]] || fail "orva new replaced /dev/null"
echo "outputs_inputs: ok"
