# One translation unit per layer that includes every header of that layer
# and of the layers it builds on. Two types of one name in one namespace
# then meet in a single compile and fail as a redefinition, instead of
# linking quietly and sharing whichever inline constructor the linker kept.
# It also shows a header that does not build on its own includes. The units
# are part of the default build, so `make test` compiles them.
#
#   ordyn_header_check(<layer target> <include root> <folder>...
#                      [BELOW <layer target>...])
#
# Every folder is relative to the include root, and the headers are named
# from there, as the layer's own sources name them. BELOW names the layers
# whose headers come along (each brings its own lower layers with it).
function(ordyn_header_check target root)
  cmake_parse_arguments(H "" "" "BELOW" ${ARGN})
  set(lines "")
  foreach(below ${H_BELOW})
    get_property(known GLOBAL PROPERTY ORDYN_LAYER_HEADERS_${below} SET)
    if(known)
      get_property(theirs GLOBAL PROPERTY ORDYN_LAYER_HEADERS_${below})
      list(APPEND lines ${theirs})
    endif()
  endforeach()
  foreach(folder ${H_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${root}/${folder}/*.hpp")
    list(SORT headers)
    foreach(header ${headers})
      file(RELATIVE_PATH name "${root}" "${header}")
      list(APPEND lines "#include \"${name}\"")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES lines)
  set_property(GLOBAL PROPERTY ORDYN_LAYER_HEADERS_${target} "${lines}")
  list(JOIN lines "\n" body)
  set(source "${CMAKE_BINARY_DIR}/header_check/${target}.cpp")
  file(CONFIGURE OUTPUT "${source}"
       CONTENT "// Made at configure time from the ${target} layer's folders.\n${body}\n" @ONLY)
  # The same layer's files may not climb out of their folder with "..":
  # that would reach past the include roots (cmake/include_check.cmake).
  set(files "")
  foreach(folder ${H_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${root}/${folder}/*.hpp" "${root}/${folder}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  list(JOIN files "\n" listed)
  set(list_file "${CMAKE_BINARY_DIR}/header_check/${target}.files")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${listed}\n" @ONLY)
  set(stamp "${CMAKE_BINARY_DIR}/header_check/${target}.includes")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/include_check.cmake
    DEPENDS ${files} "${list_file}" ${PROJECT_SOURCE_DIR}/cmake/include_check.cmake
    COMMENT "Checking the includes of ${target}" VERBATIM)
  add_library(${target}_headers OBJECT "${source}" "${stamp}")
  target_link_libraries(${target}_headers PRIVATE ${target})
  target_compile_options(${target}_headers PRIVATE -Wall -Wextra)
endfunction()
