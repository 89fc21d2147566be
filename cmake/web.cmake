# The web runtime: the engine's layers and programs/web_main.cpp built by emscripten into
# orva.js + orva.wasm, which `orva pack --web` copies beside a game's page. Configured by
# scripts/build-web.sh (emcmake), which passes the native build that made web_glyphs:
#
#   emcmake cmake -S . -B build/web-runtime -DORVA_NATIVE_BUILD=$PWD/build
set(ORVA_NATIVE_BUILD "" CACHE PATH "The native build folder holding web_glyphs")
if(NOT EXISTS "${ORVA_NATIVE_BUILD}/web_glyphs")
  message(FATAL_ERROR "ORVA_NATIVE_BUILD must name a native build with web_glyphs built (got '${ORVA_NATIVE_BUILD}')")
endif()

set(glyph_table ${PROJECT_BINARY_DIR}/web_glyph_table.cpp)
add_custom_command(
  OUTPUT ${glyph_table}
  COMMAND ${ORVA_NATIVE_BUILD}/web_glyphs ${glyph_table}
  DEPENDS ${ORVA_NATIVE_BUILD}/web_glyphs
  COMMENT "Rasterizing the built-in glyphs for the web runtime"
  VERBATIM)

add_executable(orva_web ${PROJECT_SOURCE_DIR}/programs/web_main.cpp ${glyph_table})
target_link_libraries(orva_web PRIVATE orva_app)
set_target_properties(orva_web PROPERTIES OUTPUT_NAME orva SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
# One thread (a page on a plain static server has no SharedArrayBuffer), WebGL 2 only, the
# in-memory file system for the game's folder, main called by the page once its files are in;
# the small allocator (8 KB less than the default one).
target_link_options(orva_web PRIVATE
  -sENVIRONMENT=web
  -sMALLOC=emmalloc
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=0
  -sFORCE_FILESYSTEM=1
  -sALLOW_MEMORY_GROWTH=1
  -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']")
