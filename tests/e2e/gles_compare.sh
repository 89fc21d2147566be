#!/usr/bin/env bash
# Every demo and every example, shot headless at three times through both OpenGL back ends
# (--gl gl and --gl es), compares frame by frame: at least 99.9% of the pixels within one level
# on every channel. Prints the largest difference of each picture and where it lies. Also: an
# unknown --gl value is a command-line error that names the accepted ones, and the packing
# runtime, built without the ES layer, refuses --gl es.
source "$(dirname "$0")/tool_common.bash"
unset DISPLAY WAYLAND_DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1
compare="$build/orva_png_compare"
demos=$tests/../demos

for command in "shot $demos/default.xml -o $work/x.png" "run $demos/default.xml"; do
  # shellcheck disable=SC2086
  expect_status 2 "$orva" $command --gl vulkan
  grep -q "'gl'.*'es'" "$work/err" || fail "orva ${command%% *} --gl vulkan: $(cat "$work/err")"
done
expect_status 2 "$build/player" --gl vulkan
grep -q "'gl'.*'es'" "$work/err" || fail "player --gl vulkan: $(cat "$work/err")"
# The runtime that games are packed with leaves the ES layer out and says where it is; orva run
# --gl es starts the runtime that has it.
expect_status 2 "$build/player-runtime" --gl es
grep -q "player-runtime-debug" "$work/err" || fail "player-runtime --gl es: $(cat "$work/err")"
SDL_VIDEODRIVER=offscreen expect_status 0 "$orva" run "$demos/examples/meshes.xml" --gl es -w -s --frames 2

times=(0.5 1.5 3)
count=0
worst=100
for project in "$demos"/*.xml "$demos"/examples/*.xml; do
  name=$(basename "$project" .xml)
  for kind in gl es; do
    args=()
    for t in "${times[@]}"; do args+=(--time "$t"); done
    expect_status 0 "$orva" shot "$project" "${args[@]}" --gl "$kind" -o "$work/$name-$kind-%d.png"
  done
  for i in "${!times[@]}"; do
    n=$((i + 1))
    result=$("$compare" "$work/$name-gl-$n.png" "$work/$name-es-$n.png") ||
      fail "$name at ${times[$i]} s: $result"
    printf '%-12s %4s s  %s\n' "$name" "${times[$i]}" "$result"
    count=$((count + 1))
  done
done
(( count >= 45 )) || fail "only $count pictures compared"
echo "gles_compare: ok ($count pictures)"
