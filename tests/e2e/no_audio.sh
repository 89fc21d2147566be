#!/usr/bin/env bash
# A machine without a sound device: the player prints one warning line and plays silently
# (Escape ends it with status 0); -s opens no device and prints nothing.
source "$(dirname "$0")/common.bash"

mkdir -p "$work/game"
cp "$build/player-runtime" "$work/game/player"
"$build/orva" build "$tests/fixtures/audio_game.xml" -o "$work/game/orva.dat"

# Without a sound card, ALSA's own library prints lines of its own while SDL tries it; they must
# not come before (or beside) the player's one line.
drivers="no-such-driver disk"
[[ -e /dev/snd ]] || drivers+=" alsa"
for driver in $drivers; do
  # The disk driver fails to open when its file cannot be created: a device that exists but
  # cannot be opened.
  SDL_AUDIODRIVER=$driver SDL_DISKAUDIOFILE="$work/no-folder/out.raw" start game "$work/game/player" -w
  pid=$last_pid
  id=$(find_window "ORVA audio test" 20) || fail "$driver: no window: $(cat "$work/game.err")"
  sleep 1
  running "$pid" || fail "$driver: the player ended: $(cat "$work/game.err")"
  xdotool windowfocus "$id"
  xdotool key Escape
  expect_exit "$pid" 0 "$driver: Escape"
  # (Other libraries may print notes of their own, such as the missing XDG_RUNTIME_DIR.)
  [[ $(grep -c "audio" "$work/game.err") == 1 ]] && grep -q "^no audio device: running silent (.\+)$" "$work/game.err" &&
    ! grep -v "^no audio device" "$work/game.err" | grep -qi "alsa\|cannot find card" ||
    fail "$driver: not one warning: $(cat "$work/game.err")"
done

SDL_AUDIODRIVER=no-such-driver start silent "$work/game/player" -w -s
pid=$last_pid
id=$(find_window "ORVA audio test" 20) || fail "no window with -s: $(cat "$work/silent.err"; running $pid && echo running)"
xdotool windowfocus "$id"
xdotool key Escape
expect_exit "$pid" 0 "Escape with -s"
! grep -q "audio" "$work/silent.err" || fail "-s tried the audio device: $(cat "$work/silent.err")"
echo "no_audio: ok"
