# The dialog manager: Dear ImGui (SDL2 and OpenGL 3 back ends, FreeType font
# builder) draws dialogs; fontconfig and FreeType find and measure their font.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(DIALOG_FONTS REQUIRED IMPORTED_TARGET fontconfig freetype2)
pkg_check_modules(DIALOG_EPOXY REQUIRED IMPORTED_TARGET epoxy)
target_link_libraries(glimmer_platform PRIVATE PkgConfig::IMGUI PkgConfig::DIALOG_FONTS PkgConfig::DIALOG_EPOXY)
