# Compile settings of every target this project builds (not of a project that includes it).
function(meshprobe_compile_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    # Geometry results are fixed to the last bit by their operand order: never fuse multiply-adds.
    -ffp-contract=off)
endfunction()
