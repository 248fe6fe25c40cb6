# Writes a C++ source that compiles the HUD font atlas into the program, so that no target needs
# the file at run time.
# Usage: cmake -DATLAS=data/hud-font.atlas -DOUTPUT=HudFontAtlas.cpp -P EmbedHudFont.cmake
file(READ "${ATLAS}" hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${ATLAS} is empty")
endif()
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
get_filename_component(atlas_name "${ATLAS}" NAME)
file(WRITE "${OUTPUT}" "// Made by cmake/EmbedHudFont.cmake from ${atlas_name}; do not edit.
#include \"platform/text/HudFont.h\"

namespace platform {

std::span<const std::uint8_t> HudFont::BakedAtlas()
{
    static constexpr std::uint8_t kAtlas[] = {
${bytes}
    };
    return kAtlas;
}

} // namespace platform
")
