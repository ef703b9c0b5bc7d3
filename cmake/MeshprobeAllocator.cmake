# mimalloc (Debian's libmimalloc-dev), when installed, replaces malloc in the programs: a large
# mesh makes and frees millions of small vectors and set nodes, and mimalloc does that faster,
# the more so on the 2 MB pages that the programs ask it for (apps/Allocator.h). Without it the
# programs use the C library's allocator, with the same results.
# Only Release builds use it: the sanitizers and valgrind check the C library's allocator.
option(MESHPROBE_USE_MIMALLOC "Link the programs with mimalloc when it is installed" ON)
set(MESHPROBE_ALLOCATOR "")
set(MESHPROBE_ALLOCATOR_DEFINITION "")
if(MESHPROBE_USE_MIMALLOC AND CMAKE_BUILD_TYPE STREQUAL "Release"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  find_library(MESHPROBE_MIMALLOC_LIBRARY NAMES mimalloc)
  find_path(MESHPROBE_MIMALLOC_INCLUDE_DIR NAMES mimalloc.h)
  if(MESHPROBE_MIMALLOC_LIBRARY AND MESHPROBE_MIMALLOC_INCLUDE_DIR)
    # Keep it as needed, and first, so that it provides malloc whatever the linker sees first.
    set(MESHPROBE_ALLOCATOR "-Wl,--push-state,--no-as-needed" ${MESHPROBE_MIMALLOC_LIBRARY}
                            "-Wl,--pop-state")
    set(MESHPROBE_ALLOCATOR_DEFINITION MESHPROBE_WITH_MIMALLOC)
    message(STATUS "meshprobe: allocator mimalloc (${MESHPROBE_MIMALLOC_LIBRARY})")
  else()
    message(STATUS "meshprobe: mimalloc not found, using the C library's allocator")
  endif()
endif()

# Links a program with the allocator chosen above. With mimalloc it also gets an operator new
# that throws std::bad_alloc when memory runs out, where mimalloc's own aborts
# (apps/common/ThrowingNew.cpp), so that the program can say so.
function(meshprobe_use_allocator target)
  target_link_libraries(${target} PRIVATE ${MESHPROBE_ALLOCATOR})
  if(MESHPROBE_ALLOCATOR_DEFINITION)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/apps/common/ThrowingNew.cpp)
  endif()
  target_compile_definitions(${target} PRIVATE ${MESHPROBE_ALLOCATOR_DEFINITION})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/apps)
endfunction()

# A program of the project: linked with the library and the allocator, built at the top of the
# build tree (where meshprobe's default path ../myfile.aneu finds the sample), and installed.
function(meshprobe_add_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE meshprobe::core)
  # HDF5 from its archive (see src/CMakeLists.txt), and only the libraries that are used.
  set_target_properties(${name} PROPERTIES MESHPROBE_STATIC_HDF5 ON)
  target_link_options(${name} PRIVATE LINKER:--as-needed)
  meshprobe_compile_settings(${name})
  meshprobe_use_allocator(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(MESHPROBE_INSTALL)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  endif()
endfunction()
