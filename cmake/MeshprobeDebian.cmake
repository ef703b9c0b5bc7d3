# The Debian packages, split as Debian splits a library (cpack -G DEB, one package per install
# component):
#   libmeshprobe0      the shared library (component runtime)
#   libmeshprobe-dev   headers, CMake package, pkg-config file (component development)
#   meshtool           the programs, their man pages and meshtool's bash completion (programs)
#   python3-meshprobe  the Python module (python)
# They need a build of the shared library installed under /usr, so that the library lands in the
# multiarch directory /usr/lib/<triplet> and nothing carries an RPATH: scripts/make-debs
# configures one (with Debian's build flags) and runs cpack. Any other build gets a note, and
# cpack from it makes no Debian packages.

set(MESHPROBE_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/cmake/debian)
set(MESHPROBE_DEBIAN_MAINTAINER "meshprobe developers <meshprobe@example.invalid>")

get_target_property(MESHPROBE_CORE_TYPE meshprobe_core TYPE)
if(NOT MESHPROBE_CORE_TYPE STREQUAL "SHARED_LIBRARY" OR NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  message(STATUS "meshprobe: no Debian packages from this build (they need BUILD_SHARED_LIBS=ON "
                 "and CMAKE_INSTALL_PREFIX=/usr; scripts/make-debs configures such a build)")
  return()
endif()

# Every package carries its copyright file and the changelog, compressed as Debian asks
# (gzip -9n: no name or time stamp, so that two builds give the same bytes).
string(TIMESTAMP MESHPROBE_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${MESHPROBE_DEBIAN_DIR}/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
if(NOT MESHPROBE_GZIP)
  message(FATAL_ERROR "The Debian packages need gzip")
endif()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND ${MESHPROBE_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog
          > ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  COMMENT "Debian changelog")
add_custom_target(meshprobe_debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)

set(MESHPROBE_DEBIAN_COMPONENTS runtime development programs)
if(DEFINED MESHPROBE_PYTHON_VERSION)
  list(APPEND MESHPROBE_DEBIAN_COMPONENTS python)
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libmeshprobe${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libmeshprobe-dev)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME meshtool)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-meshprobe)
foreach(component IN LISTS MESHPROBE_DEBIAN_COMPONENTS)
  string(TOUPPER ${component} COMPONENT)
  set(package ${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME})
  install(FILES ${MESHPROBE_DEBIAN_DIR}/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME meshprobe)
set(CPACK_PACKAGE_VENDOR "meshprobe developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${MESHPROBE_DEBIAN_COMPONENTS})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MESHPROBE_DEBIAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE meshprobe)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Runtime dependencies come from dpkg-shlibdeps; the packages' dependencies on one another
# (exact versions: they are built together) from the component dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# dpkg-shlibdeps finds libmeshprobe.so.0, which no installed package holds, where it was built.
get_target_property(MESHPROBE_CORE_DIR meshprobe_core LIBRARY_OUTPUT_DIRECTORY)
if(NOT MESHPROBE_CORE_DIR)
  get_target_property(MESHPROBE_CORE_DIR meshprobe_core BINARY_DIR)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${MESHPROBE_CORE_DIR})
# The shlibs file of libmeshprobe0, through which the programs of other packages depend on it.
# CPack makes it for every package with a shared library that has a SONAME, which is the
# library's alone (the Python module has none, and CPack says so). CPack also makes the library's
# postinst and postrm call ldconfig, where Debian now uses a trigger, which the package has too:
# lintian warns of the calls, and CPack has no switch to leave them out.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Each description: a synopsis, then lines as the control file keeps them (CPack indents each).
# CPack puts a summary of its own in front of each unless the summary is its default text: each
# package has a synopsis of its own instead.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(MESHPROBE_DEBIAN_ABOUT
  "meshprobe loads unstructured tetrahedral finite-element meshes (ANEU, NEU,
gmsh MSH, TetGen), answers queries about them, turns linear elements into
quadratic ones, computes element geometry and writes the mesh in another
format (MSH, TetGen, VTK XML).")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "tetrahedral finite-element meshes - shared library
${MESHPROBE_DEBIAN_ABOUT}
.
This package holds the shared library.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${MESHPROBE_DEBIAN_DIR}/triggers)
# Maintainer scripts 0755 and the other control files 0644, whatever their mode in the tree.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "tetrahedral finite-element meshes - development files
${MESHPROBE_DEBIAN_ABOUT}
.
This package holds the C++ headers, the CMake package (find_package(meshprobe),
target meshprobe::core) and the pkg-config file.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
# What a build against the library needs besides it: the headers and link libraries of the
# dependencies that meshprobeConfig.cmake and meshprobe.pc name (meshprobe_find_dependency).
get_property(MESHPROBE_DEBIAN_DEPENDS GLOBAL PROPERTY MESHPROBE_DEBIAN_DEPENDS)
list(REMOVE_DUPLICATES MESHPROBE_DEBIAN_DEPENDS)
list(JOIN MESHPROBE_DEBIAN_DEPENDS ", " CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "cmake, pkg-config")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "tetrahedral finite-element meshes - command-line programs
${MESHPROBE_DEBIAN_ABOUT}
.
This package holds meshtool (info, check, query, refine and convert on a
mesh file) and meshprobe (a fixed demonstration on one mesh file), their
manual pages and meshtool's bash completion.")
set(CPACK_COMPONENT_PROGRAMS_DEPENDS runtime)

if(python IN_LIST MESHPROBE_DEBIAN_COMPONENTS)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "tetrahedral finite-element meshes - Python 3 module
${MESHPROBE_DEBIAN_ABOUT}
.
This package holds the Python 3 module meshprobe: the mesh's tables as NumPy
arrays, the queries, refinement and geometry, and a meshio plugin.")
  set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
  # dpkg-shlibdeps sees no link to Python in an extension module (it takes the interpreter's
  # symbols from the process that loads it): the package names the interpreter version it was
  # built for, and NumPy. meshio is needed by the plugin alone.
  string(REPLACE "." ";" MESHPROBE_PYTHON_VERSION_PARTS ${MESHPROBE_PYTHON_VERSION})
  list(GET MESHPROBE_PYTHON_VERSION_PARTS 1 MESHPROBE_PYTHON_MINOR)
  math(EXPR MESHPROBE_PYTHON_NEXT_MINOR "${MESHPROBE_PYTHON_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${MESHPROBE_PYTHON_VERSION}), python3 (<< 3.${MESHPROBE_PYTHON_NEXT_MINOR}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS python3-meshio)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${MESHPROBE_DEBIAN_DIR}/python3-meshprobe/prerm)
endif()

include(CPack)
