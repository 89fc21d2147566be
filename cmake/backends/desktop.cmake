# The desktop back end (Linux): SDL for the window, input, timer, sound device and gamepads; X11
# directly for the error box and for what SDL does not pass on about a screen saver's host
# window; FreeType for the built-in glyphs; libpng for frames written as pictures (orva shot, the
# player's --last-frame). SDL, X11 and FreeType are loaded when first needed (library_calls.h):
# their headers are used, their libraries are not linked, so the runtime starts on a machine
# without them and says what is missing.

# Its own files in platform/; no other back end's are built.
set(ORVA_DESKTOP_FILES
  sdl_window.cpp sdl_audio_device.cpp sdl_gamepad.cpp sdl_calls.cpp
  x11_calls.cpp x11_host_window.cpp x11_message_box.cpp
  freetype_font.cpp libpng_file.cpp
  posix_library.cpp posix_files.cpp posix_signals.cpp linux_remove_tree.cpp native_message_loops.cpp)

# Before the layers: the system libraries.
macro(orva_desktop_system)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
  find_package(X11 REQUIRED)
  find_package(Threads REQUIRED)
endmacro()

# What orva_platform links.
function(orva_desktop_platform)
  target_include_directories(orva_platform PUBLIC ${X11_INCLUDE_DIR})
  target_link_libraries(orva_platform PUBLIC PkgConfig::SDL2 PkgConfig::FREETYPE PkgConfig::PNG Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# After the layers: the tool chain, the programs, the tests, the benchmarks and the demos.
macro(orva_desktop_programs)
  add_subdirectory(authoring)
  add_subdirectory(tools)
  if(NOT ORVA_ENGINE_ONLY AND NOT ORVA_FUZZ)
    add_subdirectory(programs)
  endif()
  # The size build has no exceptions, and the tests leave FatalError by throwing through the
  # engine: they and the benchmarks are built in the other configurations only.
  if(NOT ORVA_SMALL)
    enable_testing()
    add_subdirectory(tests)
  endif()
  if(NOT ORVA_ENGINE_ONLY AND NOT ORVA_FUZZ AND NOT ORVA_SANITIZE AND NOT ORVA_TSAN AND NOT ORVA_SMALL)
    add_subdirectory(bench)
  endif()
  # Last, so that every program the demos need is defined by now.
  if(NOT ORVA_ENGINE_ONLY AND NOT ORVA_FUZZ AND NOT ORVA_SANITIZE AND NOT ORVA_TSAN)
    add_subdirectory(demos)
  endif()
endmacro()
