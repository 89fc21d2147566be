#!/usr/bin/env bash
# The orva command line: exit codes, error format, build/dump/build identity, pack layout.
source "$(dirname "$0")/tool_common.bash"

# Usage.
expect_status 0 "$orva" --help
grep -q "build" "$work/out" || fail "--help does not list the commands"
expect_status 0 "$orva" build --help
expect_status 2 "$orva"
expect_status 2 "$orva" frobnicate
expect_status 2 "$orva" build
expect_status 2 "$orva" build a.xml b.xml
expect_status 2 "$orva" build a.xml --bogus
expect_status 2 "$orva" build a.xml -o
expect_status 2 "$orva" pack "$tests/fixtures/compiler_code.xml"

# Build, dump, build again: the same bytes.
expect_status 0 "$orva" build "$tests/fixtures/compiler_code.xml" -o "$work/code.orva"
expect_status 0 "$orva" dump "$work/code.orva" -o "$work/code_dumped.xml"
expect_status 0 "$orva" build "$work/code_dumped.xml" -o "$work/again.orva"
cmp "$work/code.orva" "$work/again.orva" || fail "build, dump, build changed the image"
expect_status 0 "$orva" dump "$work/code.orva"
cmp "$work/out" "$work/code_dumped.xml" || fail "dump to standard output differs from dump -o"
expect_status 0 "$orva" check "$tests/fixtures/compiler_code.xml"
[[ ! -s "$work/out" && ! -s "$work/err" ]] || fail "check of a good project printed something"

# Default output name: the input's with .orva.
cp "$tests/fixtures/compiler_code.xml" "$work/game.xml"
expect_status 0 "$orva" build "$work/game.xml"
cmp "$work/game.orva" "$work/code.orva" || fail "default output differs"

# Errors: editor format, several per run, exit 1, nothing written.
printf '<Application>\n  <OnUpdate>\n    <Bogus/>\n    <Timer Interval="x"/>\n  </OnUpdate>\n</Application>\n' >"$work/bad.xml"
expect_status 1 "$orva" build "$work/bad.xml" -o "$work/bad.orva"
[[ ! -e "$work/bad.orva" && ! -e "$work/bad.orva.tmp" ]] || fail "a failed build wrote output"
grep -qx "$work/bad.xml:3:5: error: unknown component class 'Bogus'" "$work/err" || { cat "$work/err"; fail "error format"; }
grep -q "^$work/bad.xml:4:22: error: " "$work/err" || { cat "$work/err"; fail "second error"; }
expect_status 1 "$orva" check "$work/bad.xml"
expect_status 1 "$orva" check "$work/missing.xml"
expect_status 1 "$orva" dump "$work/bad.xml"
grep -q "error: not a project image" "$work/err" || fail "dump of a text file"
printf '<LogicalGroup/>' >"$work/fragment.xml"
expect_status 1 "$orva" build "$work/fragment.xml"
grep -q "must be an Application" "$work/err" || fail "a game's root must be an application"

# Pack: the player, the image, then the int32 0x01020304; executable.
printf 'PLAYER-STAND-IN' >"$work/player"
expect_status 0 "$orva" pack "$tests/fixtures/compiler_code.xml" -o "$work/game" --player "$work/player"
[[ $(stat -c %a "$work/game") == 755 ]] || fail "packed game is not mode 755"
{ cat "$work/player" "$work/code.orva"; printf '\x04\x03\x02\x01'; } | cmp - "$work/game" || fail "packed layout"
expect_status 0 "$orva" dump "$work/game"
cmp "$work/out" "$work/code_dumped.xml" || fail "dump of a packed game"
expect_status 1 "$orva" pack "$tests/fixtures/compiler_code.xml" -o "$work/game2" --player "$work/no-player"
grep -q "give the player with --player" "$work/err" || fail "missing player message"
# A player that carries a project of its own (the build's `player` and its default demo, 800x600)
# runs the project packed onto it (a 640x480 red screen), not its own.
cp "$orva" "$work/plain-player"
expect_status 0 "$orva" pack "$tests/fixtures/compiler_code.xml" -o "$work/game4" --player "$work/plain-player"
if [[ -x "$build/player" ]]; then
  expect_status 0 "$orva" pack "$tests/fixtures/platform_clear.xml" -o "$work/on-demo" --player "$build/player"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy expect_status 0 timeout 60 "$work/on-demo" -s --frames 2 \
    --last-frame "$work/on-demo.png"
  [[ $(od -An -tx1 -j16 -N8 "$work/on-demo.png" | tr -d ' \n') == 00000280000001e0 ]] ||
    fail "a game packed onto the player with the default demo did not run the packed project"
fi
# The default player is the one beside orva (player-runtime, the one without a project, when it
# is there).
default_player=$build/player
[[ -x "$build/player-runtime" ]] && default_player=$build/player-runtime
if [[ -x "$default_player" ]]; then
  expect_status 0 "$orva" pack "$tests/fixtures/compiler_code.xml" -o "$work/game3"
  cmp -n "$(stat -c %s "$default_player")" "$default_player" "$work/game3" || fail "default player is not the one beside orva"
fi
echo "orva command line: all checks passed"
