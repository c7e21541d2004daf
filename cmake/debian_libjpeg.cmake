# libjpeg-turbo for the Windows build. Debian has no mingw build of it, so its Debian source
# (unpacked into QUILLON_DEBIAN_SOURCES by scripts/fetch-debian-sources) is built here with the
# project's cross compilers and NASM, as a static library the hosts link. Defines the target
# quillon_libjpeg where that source is there.
set(jpeg_source ${QUILLON_DEBIAN_SOURCES}/libjpeg-turbo)
if(NOT EXISTS ${jpeg_source}/jpeglib.h)
  message(STATUS "hosts: no source of libjpeg-turbo in ${QUILLON_DEBIAN_SOURCES} "
    "(scripts/install-deps.sh windows fetches it), so JPEG is refused")
  return()
endif()
find_program(QUILLON_NASM nasm)
if(NOT QUILLON_NASM)
  message(FATAL_ERROR "hosts: libjpeg-turbo's vector code needs NASM (scripts/install-deps.sh windows)")
endif()

include(ExternalProject)
set(jpeg_build ${CMAKE_BINARY_DIR}/deps/libjpeg-turbo)
# The same code-generation rules as the project's own (any incoming stack alignment), and no
# path of either folder in the objects, so that the binaries stay reproducible.
set(jpeg_flags "-mincoming-stack-boundary=2 -ffile-prefix-map=${jpeg_source}=deps/libjpeg-turbo -ffile-prefix-map=${jpeg_build}=build/deps")
ExternalProject_Add(quillon_libjpeg_build
  SOURCE_DIR ${jpeg_source}
  BINARY_DIR ${jpeg_build}/build
  INSTALL_DIR ${jpeg_build}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DCMAKE_ASM_NASM_COMPILER=${QUILLON_NASM}
    -DCMAKE_C_FLAGS=${jpeg_flags}
    -DENABLE_SHARED=OFF
    -DENABLE_STATIC=ON
    -DWITH_TURBOJPEG=OFF
    -DREQUIRE_SIMD=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target jpeg-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory <INSTALL_DIR>/include <INSTALL_DIR>/lib
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/libjpeg.a <INSTALL_DIR>/lib/
    COMMAND ${CMAKE_COMMAND} -E copy <BINARY_DIR>/jconfig.h <SOURCE_DIR>/jpeglib.h <SOURCE_DIR>/jmorecfg.h
      <SOURCE_DIR>/jerror.h <INSTALL_DIR>/include/
  BUILD_BYPRODUCTS ${jpeg_build}/lib/libjpeg.a
  UPDATE_COMMAND ""
  LOG_CONFIGURE ON
  LOG_BUILD ON)

file(MAKE_DIRECTORY ${jpeg_build}/include)
add_library(quillon_libjpeg STATIC IMPORTED GLOBAL)
set_target_properties(quillon_libjpeg PROPERTIES IMPORTED_LOCATION ${jpeg_build}/lib/libjpeg.a
  INTERFACE_INCLUDE_DIRECTORIES ${jpeg_build}/include)
add_dependencies(quillon_libjpeg quillon_libjpeg_build)
