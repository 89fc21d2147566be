#!/usr/bin/env bash
# orva audio: a note and a music of a project rendered offline through the synthesizer into WAV
# files, measured; and the command's errors.
source "$(dirname "$0")/tool_common.bash"
measure="$tests/e2e/audio_measure.py"
game="$tests/fixtures/audio_game.xml"

# Note 60 of the square sound: 261.63 Hz, at the level the synthesizer's scaling gives
# (volume 0.25, centre pan, channel volume 0.5: 2790), for its 1.5 s plus a second.
expect_status 0 "$orva" audio "$game" -o "$work/note.wav" --sound Square --note 60
python3 "$measure" "$work/note.wav" --from 0.05 --to 1.4 --frequency 261.63 --peak 2790 --min-seconds 2.5 ||
  fail "the note is wrong"
python3 "$measure" "$work/note.wav" --from 1.6 --to 2.3 --silent || fail "the note does not end"
expect_status 0 "$orva" audio "$game" -o "$work/a4.wav" --sound Square --note 69 --seconds 0.5
python3 "$measure" "$work/a4.wav" --from 0.05 --to 0.4 --frequency 440 || fail "note 69 is not 440 Hz"

# The music: 4 s of silence (an entry without a pattern), then note 69 on a sawtooth for two
# steps (0.475 s; volume 0.5: at most 5579, less where no sample falls on the ramp's top), rests, and note 72 one second after the first. It ends
# with its tracks (8 s), plus a second.
expect_status 0 "$orva" audio "$game" -o "$work/tune.wav" --music Tune
python3 "$measure" "$work/tune.wav" --from 0.05 --to 0.45 --frequency 440 --peak 5579 --peak-tolerance 20 --min-seconds 9 ||
  fail "the music's first note is wrong"
python3 "$measure" "$work/tune.wav" --from 0.55 --to 0.95 --silent || fail "the music's rests are not silent"
python3 "$measure" "$work/tune.wav" --from 1.05 --to 1.2 --frequency 523.25 || fail "the music's second note is wrong"
onset=$(python3 "$measure" "$work/tune.wav" --to 0.1 | sed -n 's/^onset \([0-9.]*\) s.*/\1/p')
python3 -c "import sys; t = float('$onset'); sys.exit(0 if 4.0 <= t <= 4.1 else 1)" ||
  fail "the music's first note starts at $onset s, not after its 4 s of silence"

# The command's errors.
expect_status 2 "$orva" audio "$game" --sound Square
expect_status 2 "$orva" audio "$game" -o "$work/x.wav"
expect_status 2 "$orva" audio "$game" -o "$work/x.wav" --sound Square --music Tune
expect_status 2 "$orva" audio "$game" -o "$work/x.wav" --sound Square --note high
expect_status 2 "$orva" audio "$game" -o "$work/x.wav" --music Tune --seconds 0
expect_status 2 "$orva" audio "$game" -o "$work/x.wav" --music
expect_status 1 "$orva" audio "$game" -o "$work/x.wav" --music Nothing
grep -q "no component named 'Nothing'" "$work/err" || fail "an unknown name is not reported"
expect_status 1 "$orva" audio "$game" -o "$work/x.wav" --music Square
grep -q "'Square' is not a Music" "$work/err" || fail "a sound given as music is not reported"
expect_status 1 "$orva" audio "$work/missing.xml" -o "$work/x.wav" --music Tune
[[ ! -e "$work/x.wav" ]] || fail "a failed run wrote its output"
echo "audio_render: ok"
