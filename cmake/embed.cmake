# Links a project image into an executable. A generated assembler file includes the image's bytes
# between the symbols orva_project_start and orva_project_end, which the project reader declares
# weak: programs that never call this link and simply carry no project.
#
#   orva_embed_project(player ${PROJECT_BINARY_DIR}/demo.orva)
#
# Without an image file (an empty argument), the checked-in 4-byte placeholder is linked, which
# the reader skips in favour of an appended image or orva.dat. When the image is made by a
# custom command in another directory, add a dependency on the target that makes it.
set(ORVA_PLACEHOLDER_PROJECT ${CMAKE_CURRENT_LIST_DIR}/placeholder.orva)

function(orva_embed_project target image_file)
  if(NOT image_file)
    set(image_file ${ORVA_PLACEHOLDER_PROJECT})
  endif()
  get_filename_component(image ${image_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  # The path sits in an assembler string: escape what the assembler would read as escapes.
  string(REPLACE "\\" "\\\\" quoted "${image}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/${target}_project.S)
  if(ORVA_EMBED_COFF)
    # Windows' object format: a read-only data section, no ELF visibility or stack notes.
    file(CONFIGURE OUTPUT ${asm} CONTENT "\
  .section .rdata$orva_project,\"dr\"
  .balign 16
  .globl orva_project_start
orva_project_start:
  .incbin \"@quoted@\"
  .globl orva_project_end
orva_project_end:
" @ONLY)
  else()
    file(CONFIGURE OUTPUT ${asm} CONTENT "\
  .section .rodata.orva_project,\"a\"
  .balign 16
  .globl orva_project_start
  .hidden orva_project_start
orva_project_start:
  .incbin \"@quoted@\"
  .globl orva_project_end
  .hidden orva_project_end
orva_project_end:
  .section .note.GNU-stack,\"\",%progbits
  " @ONLY)
  endif()
  target_sources(${target} PRIVATE ${asm})
  # Reassemble whenever the image changes.
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${image})
endfunction()
