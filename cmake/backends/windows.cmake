# The Windows back end (Win32, cross-built with mingw-w64 and run under Wine for the tests): a Win32
# window and message loop, OpenGL 1.1 through WGL from opengl32.dll, the high-resolution counter,
# glyphs from a system font, message boxes, DirectSound loaded from dsound.dll and fed by the
# multimedia timer. Programs link statically: they import Windows' own DLLs only.

set(ORVA_WINDOWS_FILES
  win32_window.cpp native_message_loops.cpp win32_gamepad.cpp win32_audio_device.cpp win32_font.cpp win32_library.cpp win32_files.cpp
  win32_signals.cpp win32_message_box.cpp win32_remove_tree.cpp win32_posix_bridge.cpp stored_png_file.cpp)

macro(orva_windows_system)
  set(ORVA_GLES OFF)
  # Windows' headers define min/max and near/far as macros unless told not to (near/far cannot
  # be turned off: no engine name is `near` or `far`).
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _USE_MATH_DEFINES)
  # The POSIX calls the portable files still make, carried out with Windows' own (posix_bridge.h).
  include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/platform/win32_posix)
  add_compile_options(-include ${PROJECT_SOURCE_DIR}/platform/win32_posix/posix_bridge.h)
  # Files are opened in binary mode unless asked otherwise (binmode.o); no C++ runtime DLLs;
  # what nothing calls is dropped, and the programs are stripped.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-static -static-libgcc -static-libstdc++ /usr/x86_64-w64-mingw32/lib/binmode.o -Wl,--gc-sections -s)
  find_package(Threads REQUIRED)
endmacro()

function(orva_windows_platform)
  target_link_libraries(orva_platform PUBLIC opengl32 gdi32 user32 winmm Threads::Threads)
endfunction()

macro(orva_windows_programs)
  set(ORVA_EMBED_COFF ON)
  add_subdirectory(programs/windows)
  add_subdirectory(tests/windows)
endmacro()
