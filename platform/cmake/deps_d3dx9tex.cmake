# D3DX textures and meshes: stb (TGA/BMP decode, BMP encode), libsquish (DXT),
# assimp (.x meshes), meshoptimizer (vertex-cache order).
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# libsquish.pc names a bogus include path (/include); link the library directly.
find_library(SQUISH_LIBRARY squish REQUIRED)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
find_package(meshoptimizer REQUIRED CONFIG)
target_link_libraries(glimmer_platform PRIVATE PkgConfig::STB ${SQUISH_LIBRARY} PkgConfig::ASSIMP
  meshoptimizer::meshoptimizer)

# The DDS codec for tools (the asset generator): #include "dds_codec.h".
add_library(glimmer_dds INTERFACE)
target_include_directories(glimmer_dds INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/d3dx9)
target_link_libraries(glimmer_dds INTERFACE glimmer_platform)
