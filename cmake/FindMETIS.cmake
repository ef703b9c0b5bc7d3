# Finds METIS 5 (Debian: libmetis-dev), which ships neither a CMake package nor a pkg-config
# module. Defines METIS_FOUND, METIS_INCLUDE_DIR, METIS_LIBRARY and the target METIS::METIS.
find_path(METIS_INCLUDE_DIR metis.h)
find_library(METIS_LIBRARY metis)

if(METIS_INCLUDE_DIR AND EXISTS "${METIS_INCLUDE_DIR}/metis.h")
  file(STRINGS "${METIS_INCLUDE_DIR}/metis.h" metis_version_lines
    REGEX "^#define METIS_VER_(MAJOR|MINOR|SUBMINOR)[ \t]+[0-9]+")
  foreach(part MAJOR MINOR SUBMINOR)
    string(REGEX REPLACE ".*METIS_VER_${part}[ \t]+([0-9]+).*" "\\1" metis_${part}
      "${metis_version_lines}")
  endforeach()
  set(METIS_VERSION "${metis_MAJOR}.${metis_MINOR}.${metis_SUBMINOR}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(METIS
  REQUIRED_VARS METIS_LIBRARY METIS_INCLUDE_DIR
  VERSION_VAR METIS_VERSION)
mark_as_advanced(METIS_INCLUDE_DIR METIS_LIBRARY)

if(METIS_FOUND AND NOT TARGET METIS::METIS)
  add_library(METIS::METIS UNKNOWN IMPORTED)
  set_target_properties(METIS::METIS PROPERTIES
    IMPORTED_LOCATION "${METIS_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${METIS_INCLUDE_DIR}")
endif()
