# Win32 basics: SDL2 for message boxes (and the window layer).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(glimmer_platform PRIVATE PkgConfig::SDL2)
