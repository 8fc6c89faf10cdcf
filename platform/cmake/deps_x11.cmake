# Xlib for the window system's error handler around GLX requests (the sdl back
# end on an X display).
pkg_check_modules(GLIMMER_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(glimmer_platform PRIVATE PkgConfig::GLIMMER_X11)
