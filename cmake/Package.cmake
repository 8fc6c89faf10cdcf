# The Debian package (make package, or cpack -G DEB in the build tree): what
# the install() rules of packaging/ put under /usr, with the shared libraries
# the program and the launcher link found by dpkg-shlibdeps, plus what the
# program loads at run time and no linker sees.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmerfen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pixel-shader benchmark on OpenGL 4.5")
set(CPACK_PACKAGE_DESCRIPTION
    "Glimmerfen renders HLSL pixel-shader tests (lighting models, procedural\nmaterials, environment and bump mapping, fur, high dynamic range, hatching,\nshadow maps, a precision probe) in twelve profile and precision variants,\nmeasures their frame rates, compares pictures with references and reports\nthe device's features. Each user's results go to ~/.local/share/glimmerfen."
)
set(GLIMMER_PACKAGE_MAINTAINER "Glimmerfen for Linux developers <glimmerfen@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${GLIMMER_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install code that writes the desktop entry needs the final prefix, not
# the staging directory: stage through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 0)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time: libepoxy opens the GL and EGL libraries, which reach the
# Mesa drivers (llvmpipe included); the text font needs a metric-compatible
# monospace face; result files and the README are opened with xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, libgl1-mesa-dri, libegl-mesa0, fonts-liberation2 | fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
