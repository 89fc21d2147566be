#!/usr/bin/env bash
# orva shot without any display: the same project and arguments give the same PNG bytes on every
# run; several --time values write several files; --size sets the frame's size; the picture is
# 8-bit RGB with the clear colour in it; errors and bad arguments end with 1 and 2.
source "$(dirname "$0")/tool_common.bash"
unset DISPLAY WAYLAND_DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1
rocks=$tests/../demos/rocks.xml

expect_status 0 "$orva" shot "$rocks" --time 1.5 -o "$work/a.png"
expect_status 0 "$orva" shot "$rocks" --time 1.5 -o "$work/b.png"
cmp -s "$work/a.png" "$work/b.png" || fail "two runs gave different bytes"
file "$work/a.png" | grep -q "PNG image data, 800 x 600, 8-bit/color RGB" || fail "not 800x600 RGB: $(file "$work/a.png")"

# Two times, two files, numbered in the order given; the second is the frame --frames names.
expect_status 0 "$orva" shot "$rocks" --time 0.5 --time 1.5 -o "$work/t-%d.png"
cmp -s "$work/t-2.png" "$work/a.png" || fail "--time 1.5 of a list differs from --time 1.5 alone"
expect_status 0 "$orva" shot "$rocks" --frames 90 -o "$work/f.png"
cmp -s "$work/f.png" "$work/a.png" || fail "--frames 90 differs from --time 1.5"
! cmp -s "$work/t-1.png" "$work/t-2.png" || fail "the game did not move between 0.5 s and 1.5 s"

# The size, and the clear colour at the top-left pixel (640x480 red fixture at 200x100).
expect_status 0 "$orva" shot "$tests/fixtures/platform_clear.xml" --size 200x100 -o "$work/red.png"
file "$work/red.png" | grep -q "200 x 100" || fail "--size ignored: $(file "$work/red.png")"
[[ $(convert "$work/red.png" -format "%[fx:int(255*p{0,0}.r)],%[fx:int(255*p{0,0}.g)],%[fx:int(255*p{0,0}.b)]" info:) == "255,0,0" ]] ||
  fail "the frame is not the clear colour"

# Mistakes.
printf '<Application Colour="1"/>\n' >"$work/bad.xml"
expect_status 1 "$orva" shot "$work/bad.xml" -o "$work/bad.png"
grep -q "bad.xml:1:[0-9]*: error" "$work/err" || fail "no compile error"
expect_status 2 "$orva" shot "$rocks" --time 1 --time 2 -o "$work/one.png"
expect_status 2 "$orva" shot "$rocks" --size 0x5 -o "$work/one.png"
expect_status 2 "$orva" shot "$rocks" --time soon -o "$work/one.png"
[[ ! -e "$work/one.png" && ! -e "$work/bad.png" ]] || fail "a picture was written after an error"
echo "shot: ok"
