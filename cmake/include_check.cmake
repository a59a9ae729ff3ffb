# Run at build time by ordyn_header_check: fails when a layer's file names
# another file through "..". A relative include is resolved from the
# including file's own folder, before any include root, so it could reach
# a layer above this one without the build noticing.
#
#   cmake -DLIST=<file holding the paths> -DSTAMP=<file to touch> -P include_check.cmake
file(STRINGS "${LIST}" files)
set(found "")
foreach(file ${files})
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "an include names a path through '..'; include layer files "
                      "by their name under the layer's include root:${found}")
endif()
file(TOUCH "${STAMP}")
