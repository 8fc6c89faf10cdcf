# HLSL compiler for the D3DX effect stand-in: glslang (HLSL front end) to SPIR-V,
# SPIRV-Tools for glslang's legaliser, SPIRV-Cross to GLSL 4.50 plus reflection.
#
# Debian's glslang CMake package names the glslangValidator executable, which
# lives in another package, so the static libraries are located directly.
find_package(SPIRV-Tools-opt REQUIRED)
pkg_check_modules(SPIRV_CROSS_C REQUIRED IMPORTED_TARGET spirv-cross-c-shared)

set(GLIMMER_GLSLANG_LIBS)
foreach(lib glslang SPIRV HLSL MachineIndependent GenericCodeGen OGLCompiler OSDependent
            glslang-default-resource-limits)
  find_library(GLIMMER_LIB_${lib} NAMES ${lib} REQUIRED)
  list(APPEND GLIMMER_GLSLANG_LIBS ${GLIMMER_LIB_${lib}})
endforeach()

# glslang's headers hide the HLSL entry points unless ENABLE_HLSL is set.
target_compile_definitions(glimmer_platform PRIVATE ENABLE_HLSL)
target_link_libraries(glimmer_platform PRIVATE
  ${GLIMMER_GLSLANG_LIBS} SPIRV-Tools-opt SPIRV-Tools PkgConfig::SPIRV_CROSS_C Threads::Threads)
