#!/usr/bin/env bash
# The player's sound on SDL's disk audio driver, which writes exactly what the engine queued: a
# project that plays a note at start and then a music is captured and measured. With -s no audio
# device is opened at all.
source "$(dirname "$0")/common.bash"
measure="$tests/e2e/audio_measure.py"

mkdir -p "$work/game"
cp "$build/player-runtime" "$work/game/player"
"$build/orva" build "$tests/fixtures/audio_game.xml" -o "$work/game/orva.dat"

# The note (Square, note 60, 1.5 s), 4 s of silence, then the music's note 69. Escape ends it.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/capture.raw" start game "$work/game/player" -w
pid=$last_pid
id=$(find_window "ORVA audio test" 20) || fail "no window: $(cat "$work/game.err")"
sleep 7
running "$pid" || fail "the player ended early: $(cat "$work/game.err")"
xdotool windowfocus "$id"
xdotool key Escape
expect_exit "$pid" 0 "Escape"
[[ -s "$work/capture.raw" ]] || fail "nothing was written to the audio device"

# The note: 261.63 Hz within 1%, at exactly the level the synthesizer's scaling gives. The file
# holds what was mixed, frame for frame, so the note's own timing is exact; the distance to the
# music is not, since the disk driver consumes slower than real time on a busy machine while the
# game's clock is real time.
python3 "$measure" "$work/capture.raw" --raw --from 0.05 --to 1.4 --frequency 261.63 --peak 2790 ||
  fail "the note is wrong"
python3 "$measure" "$work/capture.raw" --raw --from 1.55 --to 1.9 --silent || fail "the note does not end"
# The music's first note, on a sawtooth at volume 0.5 (at most 5579).
python3 "$measure" "$work/capture.raw" --raw --skip 1.55 --from 0.05 --to 0.4 --frequency 440 \
  --peak 5579 --peak-tolerance 20 || fail "the music is wrong"

# Silent: no device, so the disk driver never creates its file.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/silent.raw" start silent "$work/game/player" -w -s
pid=$last_pid
id=$(find_window "ORVA audio test" 20) || fail "no window: $(cat "$work/silent.err")"
sleep 1
xdotool windowfocus "$id"
xdotool key Escape
expect_exit "$pid" 0 "Escape with -s"
[[ ! -e "$work/silent.raw" ]] || fail "-s opened the audio device"
echo "audio_player: ok"
