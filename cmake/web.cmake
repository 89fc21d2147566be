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

# The compiler in the page (the playground): the authoring sources as `orva build` compiles
# them, with zlib, libpng and pugixml built for wasm by scripts/wasm-libs.sh (ORVA_WASM_LIBS is
# its prefix), into orva_compile.js + orva_compile.wasm.
set(ORVA_WASM_LIBS "" CACHE PATH "Prefix of zlib, libpng and pugixml built for wasm (scripts/wasm-libs.sh)")
if(ORVA_WASM_LIBS)
  file(GLOB authoring_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/authoring/*.cpp)
  add_library(orva_authoring_web STATIC ${authoring_sources})
  target_include_directories(orva_authoring_web PUBLIC ${PROJECT_SOURCE_DIR} ${ORVA_WASM_LIBS}/include)
  # pugixml as it was built: no exceptions, no XPath. This C++ library has no std::to_chars for
  # float: tools/web/to_chars_float.h gives it.
  target_compile_definitions(orva_authoring_web PUBLIC PUGIXML_NO_EXCEPTIONS PUGIXML_NO_XPATH)
  target_compile_options(orva_authoring_web PRIVATE -include ${PROJECT_SOURCE_DIR}/tools/web/to_chars_float.h)
  target_link_libraries(orva_authoring_web PUBLIC orva_app ${ORVA_WASM_LIBS}/lib/libpugixml.a
                        ${ORVA_WASM_LIBS}/lib/libpng16.a ${ORVA_WASM_LIBS}/lib/libz.a)
  add_executable(orva_compile ${PROJECT_SOURCE_DIR}/tools/web/compile_main.cpp ${PROJECT_SOURCE_DIR}/tools/web/compile_glyphs.cpp)
  target_link_libraries(orva_compile PRIVATE orva_authoring_web)
  set_target_properties(orva_compile PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  target_link_options(orva_compile PRIVATE
    --no-entry
    -sENVIRONMENT=web
    -sMODULARIZE=1
    -sEXPORT_NAME=OrvaCompiler
    -sMALLOC=emmalloc
    -sFORCE_FILESYSTEM=1
    -sALLOW_MEMORY_GROWTH=1
    -sMAX_WEBGL_VERSION=2
    "-sEXPORTED_FUNCTIONS=['_OrvaCompile','_OrvaCompiledImage','_OrvaCompileMessages']"
    "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString']")
endif()
