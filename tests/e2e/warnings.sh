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
expect_status 1 "$orva" run --Werror "$work/warn.xml" -w --player /nonexistent
grep -q "\[--Werror\]$" "$work/err" && ! grep -q nonexistent "$work/err" || fail "run --Werror: $(cat "$work/err")"
# An error among the warnings: printed in line order, exit 1.
sed -i 's|<Content>|<Content><Bogus/>|' "$work/warn.xml"
expect_status 1 "$orva" check "$work/warn.xml"
grep -c "" "$work/err" | grep -qx 3 || fail "expected three messages: $(cat "$work/err")"
sed -n 2p "$work/err" | grep -q ":5:12: error: unknown component class 'Bogus'" || fail "order: $(cat "$work/err")"
echo ok
