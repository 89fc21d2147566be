# Sourced by the screenshot scripts, the soak and the Rocks end-to-end test: a private X server (Xvfb picks a free display and writes
# its number when it accepts connections), Mesa's software renderer and no sound. Sets `work`
# (a scratch folder) and `pids` (the server first; scripts add what they start), and ends them
# all on exit.
work=$(mktemp -d)
pids=()
cleanup() {
  local i
  # Last started first, so the server goes once nothing is left to draw on it.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The server writes its display number to the pipe once it accepts connections, so reading it
# is the whole wait.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" &
pids+=($!)
read -r -t 30 -u "$display_fd" display_number ||
  { echo "the X server did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
exec {display_fd}<&-
export DISPLAY=":$display_number"
unset XAUTHORITY WAYLAND_DISPLAY
# The dummy driver takes the sound at the device's pace, so the mixing thread runs as it would.
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
