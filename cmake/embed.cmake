# Embeds binary files into the program at build time with the assembler's
# .incbin, so the program needs no files beside it. Each asset becomes two
# symbols, ordyn_asset_<name> and ordyn_asset_<name>_end.
function(ordyn_embed target name file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/embed/${name}.S")
  if(APPLE)
    set(section ".const_data")
    set(prefix "_")
  else()
    set(section ".section .rodata")
    set(prefix "")
  endif()
  file(WRITE "${asm}.in"
"${section}
.global ${prefix}ordyn_asset_${name}
.balign 16
${prefix}ordyn_asset_${name}:
.incbin \"${file}\"
.global ${prefix}ordyn_asset_${name}_end
${prefix}ordyn_asset_${name}_end:
.byte 0
")
  if(NOT APPLE)
    file(APPEND "${asm}.in" ".section .note.GNU-stack,\"\",@progbits\n")
  endif()
  configure_file("${asm}.in" "${asm}" COPYONLY)
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${asm}")
endfunction()
