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
"$orva" build game.xml -o game.orva 2>/dev/null || fail "the fixture does not build"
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
(timeout 20 cat sink.fifo >from-fifo) &
run 0 "$orva" dump game.orva -o sink.fifo
wait
[[ -p sink.fifo && -s from-fifo ]] || fail "dump into a pipe"
mkdir folder.orva
run 1 "$orva" build game.xml -o folder.orva
grep -q "it is a folder" err || fail "no message for a folder output: $(cat err)"
leftovers=$(find . -name '.*.??????' | wc -l)
[[ $leftovers == 0 ]] || fail "temporary files left: $(find . -name '.*.??????')"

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

# ---- orva new never replaces anything.
printf 'mine' >mine.xml
run 1 "$orva" new mine.xml
[[ $(cat mine.xml) == mine ]] || fail "orva new replaced a file"
run 1 "$orva" new /dev/null
[[ -c /dev/null ]] || fail "orva new replaced /dev/null"
echo "outputs_inputs: ok"
