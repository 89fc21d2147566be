# The web back end (emscripten): the page's canvas with WebGL 2 (drawn through the engine's OpenGL
# 1.1 layer on ES), Web Audio fed between frames on the page's one thread, glyphs rasterized at
# build time by the native tool web_glyphs. The runtime, orva.js + orva.wasm, is made by
# cmake/web.cmake.

set(ORVA_WEB_FILES web_window.cpp web_audio_device.cpp web_font.cpp web_remove_tree.cpp posix_library.cpp posix_files.cpp)
# Its program: the page's main, which cmake/web.cmake builds.
set(ORVA_WEB_PROGRAM_FILES programs/web_main.cpp)

macro(orva_web_system)
  # wasm SIMD carries the synthesizer's 4-lane path (through the SSE2 forms it emulates); no
  # exceptions or type information, as in the size build.
  add_compile_options(-msimd128 -msse2 $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions$<SEMICOLON>-fno-rtti>)
  # The web runtime runs on the page's one thread.
  add_library(Threads::Threads INTERFACE IMPORTED)
endmacro()

function(orva_web_platform)
endfunction()

macro(orva_web_programs)
  include(cmake/web.cmake)
endmacro()
