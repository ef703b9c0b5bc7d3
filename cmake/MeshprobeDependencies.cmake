# Libraries that meshprobe_core links besides the standard library. A user of the installed
# package needs them too: meshprobeConfig.cmake finds each one again with find_dependency(), and
# meshprobe.pc names its pkg-config module. Declaring one is one line where the library links it:
#
#   meshprobe_find_dependency(ZLIB PKGCONFIG zlib DEBIAN zlib1g-dev)
#   target_link_libraries(meshprobe_core PRIVATE ZLIB::ZLIB)
#
# The function finds the package now (REQUIRED, with any further arguments passed on) and records
# it for cmake/MeshprobePackage.cmake, from whichever directory it is called. PKGCONFIG names the
# dependency's pkg-config module; a library that has none gives its link flags with
# PKGCONFIG_LIBS instead (say, PKGCONFIG_LIBS -lm). DEBIAN names the Debian package that a build
# against the installed meshprobe needs (its headers and link library); dpkg-shlibdeps finds only
# what the programs need at run time. FIND_MODULE names a Find<package>.cmake of ours in cmake/,
# for a library that ships no CMake package: it is installed beside meshprobeConfig.cmake, which
# finds the library through it. LANGUAGES names languages that the package's finder compiles tests
# in (FindHDF5 compiles C): meshprobeConfig.cmake enables them in a project that has not.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
function(meshprobe_find_dependency package)
  cmake_parse_arguments(PARSE_ARGV 1 dependency "" "PKGCONFIG;DEBIAN;FIND_MODULE"
                        "PKGCONFIG_LIBS;LANGUAGES")
  find_package(${package} ${dependency_UNPARSED_ARGUMENTS} REQUIRED)
  set(call "")
  foreach(language IN LISTS dependency_LANGUAGES)
    string(APPEND call "get_property(meshprobe_languages GLOBAL PROPERTY ENABLED_LANGUAGES)\n"
                       "if(NOT ${language} IN_LIST meshprobe_languages)\n"
                       "  enable_language(${language})\n"
                       "endif()\n")
  endforeach()
  string(APPEND call "find_dependency(${package}")
  foreach(argument IN LISTS dependency_UNPARSED_ARGUMENTS)
    string(APPEND call " ${argument}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MESHPROBE_CONFIG_DEPENDENCIES "${call})")
  if(dependency_PKGCONFIG)
    set_property(GLOBAL APPEND PROPERTY MESHPROBE_PKGCONFIG_REQUIRES_PRIVATE ${dependency_PKGCONFIG})
  endif()
  if(dependency_DEBIAN)
    set_property(GLOBAL APPEND PROPERTY MESHPROBE_DEBIAN_DEPENDS ${dependency_DEBIAN})
  endif()
  if(dependency_FIND_MODULE)
    set_property(GLOBAL APPEND PROPERTY MESHPROBE_FIND_MODULES
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${dependency_FIND_MODULE})
  endif()
  if(dependency_PKGCONFIG_LIBS)
    set_property(GLOBAL APPEND PROPERTY MESHPROBE_PKGCONFIG_LIBS_PRIVATE ${dependency_PKGCONFIG_LIBS})
  endif()
endfunction()
