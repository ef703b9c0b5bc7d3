# quality measures four tetrahedra at once in AVX2 lanes (src/analysis/FourLanes.cpp) on the
# x86-64 processors that have them, chosen at run time: the library and the programs stay built
# for every x86-64 processor, that one unit alone for AVX2. Without FMA, so that no product and
# sum fuse, whatever flags the build adds: each lane gives the bits of one double. Elsewhere the
# unit is built empty and quality measures two at a time.
set(MESHPROBE_FOUR_LANES OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(MESHPROBE_FOUR_LANES ON)
endif()

# Builds the four-lane unit of `target`, which compiles the library's sources, for AVX2. Source
# properties hold in the directory that sets them: a target of another directory that compiles
# the library's sources again (the fuzzers') calls this too.
function(meshprobe_four_lanes target)
  if(NOT MESHPROBE_FOUR_LANES)
    return()
  endif()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/analysis/FourLanes.cpp PROPERTIES
    COMPILE_OPTIONS "-mavx2;-mno-fma;-ffp-contract=off")
  target_compile_definitions(${target} PRIVATE MESHPROBE_FOUR_LANES)
endfunction()
