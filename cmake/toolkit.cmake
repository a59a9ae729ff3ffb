# Dear ImGui 1.86 as a library of the build, compiled from Debian's source
# of it (scripts/setup.sh fetches and checks it into build/toolkit) with
# 32-bit characters: Debian's own libimgui-dev has 16-bit ones, with which a
# character past U+FFFF typed or pasted becomes U+FFFD. IMGUI_USE_WCHAR32 is
# public so that every unit sees the same ImWchar (a unit that saw another
# would read the toolkit's structures at the wrong offsets).
#
# The units are those the program uses: the core, the widgets, the tables,
# the draw code, std::string editing, the FreeType rasteriser and the GLFW
# and OpenGL 3 backends. As Debian builds it, stb's rectangle packer and
# TrueType reader come from libstb-dev rather than from the copies in the
# source.
set(ORDYN_TOOLKIT_DIR "${CMAKE_SOURCE_DIR}/build/toolkit/imgui-1.86" CACHE PATH
  "Dear ImGui's source (scripts/setup.sh fetches it)")
if(NOT EXISTS "${ORDYN_TOOLKIT_DIR}/imgui.cpp")
  message(FATAL_ERROR "No Dear ImGui source in ${ORDYN_TOOLKIT_DIR}: run scripts/setup.sh first")
endif()

add_library(ordyn_toolkit STATIC
  ${ORDYN_TOOLKIT_DIR}/imgui.cpp
  ${ORDYN_TOOLKIT_DIR}/imgui_draw.cpp
  ${ORDYN_TOOLKIT_DIR}/imgui_tables.cpp
  ${ORDYN_TOOLKIT_DIR}/imgui_widgets.cpp
  ${ORDYN_TOOLKIT_DIR}/misc/cpp/imgui_stdlib.cpp
  ${ORDYN_TOOLKIT_DIR}/misc/freetype/imgui_freetype.cpp
  ${ORDYN_TOOLKIT_DIR}/backends/imgui_impl_glfw.cpp
  ${ORDYN_TOOLKIT_DIR}/backends/imgui_impl_opengl3.cpp)
# The same include layout as Debian's package: <imgui.h>, <imgui_stdlib.h>,
# <imgui_freetype.h> and <backends/...>.
target_include_directories(ordyn_toolkit SYSTEM PUBLIC
  ${ORDYN_TOOLKIT_DIR} ${ORDYN_TOOLKIT_DIR}/misc/cpp ${ORDYN_TOOLKIT_DIR}/misc/freetype)
target_compile_definitions(ordyn_toolkit
  PUBLIC IMGUI_USE_WCHAR32
  PRIVATE IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION
          "IMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>"
          IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION
          "IMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>")
target_link_libraries(ordyn_toolkit
  PUBLIC PkgConfig::FREETYPE glfw OpenGL::GL ${CMAKE_DL_LIBS}
  PRIVATE PkgConfig::STB)
# Dear ImGui 1.86's OpenGL loader fills its table of 54 functions through an
# array declared with 53 entries; the union around it holds 54, so nothing
# outside it is written. The sanitizers' bounds check is off for that unit
# alone, as it was for the whole toolkit when it came prebuilt.
if(ORDYN_SANITIZE OR ORDYN_FUZZ)
  set_source_files_properties(${ORDYN_TOOLKIT_DIR}/backends/imgui_impl_opengl3.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-sanitize=bounds")
endif()
