# Install rules, the CMake package (meshprobe::core), pkg-config, and the Debian packages.
include(CMakePackageConfigHelpers)

set(MESHPROBE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/meshprobe)

install(TARGETS meshprobe_core EXPORT meshprobeTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/meshprobe
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT meshprobeTargets
  NAMESPACE meshprobe::
  FILE meshprobeTargets.cmake
  DESTINATION ${MESHPROBE_CMAKE_DIR} COMPONENT development)

# The dependencies that meshprobe_find_dependency() recorded, and any that top-level variables
# of the same names add.
function(meshprobe_recorded_dependencies name out)
  get_property(recorded GLOBAL PROPERTY ${name})
  set(all ${recorded} ${${name}})
  list(REMOVE_DUPLICATES all)
  set(${out} "${all}" PARENT_SCOPE)
endfunction()
meshprobe_recorded_dependencies(MESHPROBE_CONFIG_DEPENDENCIES MESHPROBE_CONFIG_CALLS)
meshprobe_recorded_dependencies(MESHPROBE_PKGCONFIG_REQUIRES_PRIVATE MESHPROBE_PC_MODULES)
meshprobe_recorded_dependencies(MESHPROBE_PKGCONFIG_LIBS_PRIVATE MESHPROBE_PC_FLAGS)

list(JOIN MESHPROBE_CONFIG_CALLS "\n" MESHPROBE_CONFIG_FIND_DEPENDENCIES)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/meshprobeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/meshprobeConfig.cmake
  INSTALL_DESTINATION ${MESHPROBE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/meshprobeConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/meshprobeConfig.cmake
              ${PROJECT_BINARY_DIR}/meshprobeConfigVersion.cmake
  DESTINATION ${MESHPROBE_CMAKE_DIR} COMPONENT development)
get_property(MESHPROBE_FIND_MODULES GLOBAL PROPERTY MESHPROBE_FIND_MODULES)
if(MESHPROBE_FIND_MODULES)
  install(FILES ${MESHPROBE_FIND_MODULES}
    DESTINATION ${MESHPROBE_CMAKE_DIR} COMPONENT development)
endif()

# pkg-config: every path relative to the file's own directory, so that the file stays right when
# the whole prefix is moved (as the Debian package's contents are, into another root).
set(MESHPROBE_PC_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH MESHPROBE_PC_PREFIX ${MESHPROBE_PC_DIR} ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH MESHPROBE_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH MESHPROBE_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
string(REGEX REPLACE "/$" "" MESHPROBE_PC_PREFIX "${MESHPROBE_PC_PREFIX}")
list(JOIN MESHPROBE_PC_MODULES ", " MESHPROBE_PC_MODULES)
list(JOIN MESHPROBE_PC_FLAGS " " MESHPROBE_PC_FLAGS)
# A static archive does not carry its dependencies: every link needs them, and a plain
# `pkg-config --libs meshprobe` has to name them. A shared library carries them itself, and only a
# static link (--static) asks for them.
set(MESHPROBE_PC_REQUIRES "")
set(MESHPROBE_PC_LIBS "")
set(MESHPROBE_PC_LIBS_PRIVATE "")
get_target_property(MESHPROBE_CORE_TYPE meshprobe_core TYPE)
if(MESHPROBE_CORE_TYPE STREQUAL "STATIC_LIBRARY")
  set(MESHPROBE_PC_REQUIRES_FIELD "Requires")
  if(MESHPROBE_PC_FLAGS)
    set(MESHPROBE_PC_LIBS " ${MESHPROBE_PC_FLAGS}")
  endif()
else()
  set(MESHPROBE_PC_REQUIRES_FIELD "Requires.private")
  if(MESHPROBE_PC_FLAGS)
    set(MESHPROBE_PC_LIBS_PRIVATE "Libs.private: ${MESHPROBE_PC_FLAGS}")
  endif()
endif()
if(MESHPROBE_PC_MODULES)
  set(MESHPROBE_PC_REQUIRES "${MESHPROBE_PC_REQUIRES_FIELD}: ${MESHPROBE_PC_MODULES}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/meshprobe.pc.in ${PROJECT_BINARY_DIR}/meshprobe.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/meshprobe.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

include(cmake/MeshprobeDebian.cmake)
