#!/usr/bin/env bash
# Warnings on the command line: printed as file:line:col: warning: message in line order among
# the errors; a project with warnings only builds (exit 0), and --Werror makes them errors.
source "$(dirname "$0")/tool_common.bash"
printf '<Application>\n  <OnUpdate>\n    <KeyPress Keys="Left"/>\n  </OnUpdate>\n  <Content><Sound Osc1Waveform="9"/></Content>\n</Application>\n' \
  >"$work/warn.xml"
expect_status 0 "$orva" build "$work/warn.xml" -o "$work/warn.orva"
[[ -s "$work/warn.orva" ]] || fail "a project with warnings only was not built"
diff <(cat "$work/err") <(printf '%s\n' \
  "$work/warn.xml:3:21: warning: Keys is a string of characters, one for each key: did you mean '<'?" \
  "$work/warn.xml:5:33: warning: 'Osc1Waveform' 9 has no name; the named values are WaveSquare (0), WaveSawtooth (1), WaveNoise (2)") ||
  fail "warnings printed otherwise"
for command in build check shot pack; do
  rm -f "$work/strict.orva"
  output=(-o "$work/strict.orva")
  [[ $command == check ]] && output=()
  expect_status 1 "$orva" "$command" --Werror "$work/warn.xml" "${output[@]}"
  grep -q "^$work/warn.xml:3:21: error: Keys is a string.* \[--Werror\]$" "$work/err" || fail "$command --Werror: $(cat "$work/err")"
  [[ ! -e "$work/strict.orva" ]] || fail "$command --Werror wrote output"
done
# orva run stops before starting the player.
printf '#!/bin/sh\ntouch "%s/player-started"\n' "$work" >"$work/marking-player"
chmod +x "$work/marking-player"
expect_status 1 "$orva" run --Werror "$work/warn.xml" -w --player "$work/marking-player"
grep -q "\[--Werror\]$" "$work/err" && [[ ! -e "$work/player-started" ]] || fail "run --Werror: $(cat "$work/err")"
# An error among the warnings: printed in line order, exit 1.
sed -i 's|<Content>|<Content><Bogus/>|' "$work/warn.xml"
expect_status 1 "$orva" check "$work/warn.xml"
grep -c "" "$work/err" | grep -qx 3 || fail "expected three messages: $(cat "$work/err")"
sed -n 2p "$work/err" | grep -q ":5:12: error: unknown component class 'Bogus'" || fail "order: $(cat "$work/err")"
# Where the engine's rules surprise: a DefineCollision run on every frame, noise too quiet to hear
# (the default Volume too), a collision box written as a rectangle, particles that move what a
# model draws after them, a model at the camera, a model never spawned. Guarded definitions, loud
# noise, particles drawn last, inside their own group or outside a model, the default FollowModel
# and a Z below the camera's say nothing.
cat >"$work/traps.xml" <<'XML'
<Application>
  <OnBegin><DefineCollision Category1="1" Category2="1"/><SpawnModel Model="Ship"/><SpawnModel Model="Last"/></OnBegin>
  <OnUpdate>
    <DefineCollision Category1="1" Category2="1"/>
    <Condition><Expression>App.Time &lt; 0.1</Expression><OnTrue><DefineCollision Category1="1" Category2="1"/></OnTrue></Condition>
  </OnUpdate>
  <Content>
    <Sound Name="Hiss" Volume="0.35" Osc1Waveform="WaveNoise"/>
    <Sound Name="Roar" Volume="0.8" Osc1Waveform="WaveNoise"/>
    <Sound Name="Quiet" Osc1Waveform="WaveNoise"/>
    <Model Name="Ship" Category="1" CollisionBounds="-1 -1 1 1">
      <OnRender>
        <RenderParticles FollowModel="false"/>
        <RenderMesh/>
        <RenderTransformGroup><Children><RenderParticles FollowModel="false"/></Children></RenderTransformGroup>
        <RenderMesh/>
        <RenderParticles/>
        <RenderMesh/>
      </OnRender>
    </Model>
    <Model Name="Last" Category="1" CollisionBounds="1 1 0 0">
      <OnRender><RenderMesh/><RenderParticles FollowModel="false"/></OnRender>
    </Model>
    <Model Name="Lost" Position="0 0 10"><OnUpdate><SpawnModel Model="Last" Position="0 0 9.5"/></OnUpdate></Model>
  </Content>
  <OnRender><RenderParticles FollowModel="false"/><RenderMesh/></OnRender>
</Application>
XML
expect_status 0 "$orva" check "$work/traps.xml"
diff <(sed 's/: warning: \(.\{30\}\).*/: \1/' "$work/err") <(printf '%s\n' \
  "$work/traps.xml:4:5: a DefineCollision in OnUpdate " \
  "$work/traps.xml:8:5: this noise plays at about 4.2%" \
  "$work/traps.xml:10:5: this noise plays at about 2.7%" \
  "$work/traps.xml:11:5: only the first two numbers of " \
  "$work/traps.xml:13:9: a RenderParticles with FollowM" \
  "$work/traps.xml:24:5: a Position Z of 10 puts the mo" \
  "$work/traps.xml:24:5: the Model 'Lost' is never spaw" ) ||
  fail "trap warnings: $(cat "$work/err")"
grep -q 'wrap the RenderParticles in a RenderTransformGroup' "$work/err" && grep -q 'put it in OnBegin' "$work/err" &&
  grep -q 'raise Volume' "$work/err" && grep -q 'write "W H 0 0"' "$work/err" && grep -q 'keep Z below 10' "$work/err" &&
  grep -q 'put it in with a SpawnModel' "$work/err" || fail "a trap warning without its fix: $(cat "$work/err")"
expect_status 1 "$orva" check --Werror "$work/traps.xml"

# The shipped demos and examples build without a warning.
for project in "$tests"/../demos/*.xml "$tests"/../demos/examples/*.xml; do
  expect_status 0 "$orva" check --Werror "$project"
  [[ ! -s "$work/err" ]] || fail "$project: $(cat "$work/err")"
done
echo ok
