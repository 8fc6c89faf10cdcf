# Direct3D 9 on OpenGL 4.5: libepoxy loads GL and EGL; EGL gives the headless back end.
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
target_link_libraries(glimmer_platform PRIVATE PkgConfig::EPOXY PkgConfig::EGL)
