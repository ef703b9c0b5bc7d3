# Install rules, the CMake package (meshprobe::core), pkg-config, and the Debian package.
include(CMakePackageConfigHelpers)

set(MESHPROBE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/meshprobe)

install(TARGETS meshprobe_core EXPORT meshprobeTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/meshprobe
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT meshprobeTargets
  NAMESPACE meshprobe::
  FILE meshprobeTargets.cmake
  DESTINATION ${MESHPROBE_CMAKE_DIR} COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/meshprobeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/meshprobeConfig.cmake
  INSTALL_DESTINATION ${MESHPROBE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/meshprobeConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/meshprobeConfig.cmake
              ${PROJECT_BINARY_DIR}/meshprobeConfigVersion.cmake
  DESTINATION ${MESHPROBE_CMAKE_DIR} COMPONENT development)

# pkg-config takes paths relative to its own prefix, so the file stays right when the whole
# prefix is moved (as the Debian package's contents are, into another root).
file(RELATIVE_PATH MESHPROBE_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH MESHPROBE_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_FULL_INCLUDEDIR})
set(MESHPROBE_PC_LIBS_PRIVATE "${MESHPROBE_PKGCONFIG_LIBS_PRIVATE}")
set(MESHPROBE_PC_REQUIRES_PRIVATE "${MESHPROBE_PKGCONFIG_REQUIRES_PRIVATE}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/meshprobe.pc.in ${PROJECT_BINARY_DIR}/meshprobe.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/meshprobe.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# cpack -G DEB in the build directory: one package with the library, headers and programs.
set(CPACK_PACKAGE_NAME meshprobe)
set(CPACK_PACKAGE_VENDOR "meshprobe developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tetrahedral finite-element meshes: load, query, refine, convert")
set(CPACK_PACKAGE_DESCRIPTION
  "meshprobe loads unstructured tetrahedral meshes (ANEU, NEU and more), answers queries about \
them, turns linear elements into quadratic ones and computes element geometry. The package \
holds the C++ library with its headers, CMake and pkg-config files, and the programs.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "meshprobe developers <meshprobe@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
