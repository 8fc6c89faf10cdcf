# GDI text: fontconfig finds the face a font name asks for, FreeType renders it.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(glimmer_platform PRIVATE PkgConfig::FREETYPE PkgConfig::FONTCONFIG)
