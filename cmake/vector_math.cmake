# The vector math of src/base/vector_math*.cpp: the vector library with
# fused-free functions at every width, each unit's kernels compiled with its
# own code generation flags (the rest of the program keeps the x86-64
# baseline; the unit is chosen at run time), the dump helper that the tests
# run under different environments, and the benchmark.
option(OMNIREMAP_SLEEF "Vector math from SLEEF (off: the C library, whose bits depend on the processor)" ON)
#
# SLEEF comes as an imported target, found through its pkg-config file (as
# the installed package finds it again, wherever it is moved), or else as
# the library file and header found on the system's paths.
if(OMNIREMAP_SLEEF)
  if(PkgConfig_FOUND)
    pkg_check_modules(OMNIREMAP_SLEEF_PC QUIET IMPORTED_TARGET sleef)
  endif()
  if(NOT OMNIREMAP_SLEEF_PC_FOUND)
    find_library(SLEEF_LIBRARY sleef)
    find_path(SLEEF_INCLUDE_DIR sleef.h)
  endif()
endif()
set(OMNIREMAP_VM_DIR ${PROJECT_SOURCE_DIR}/src/base)
set(omniremap_sleef_target "")
if(OMNIREMAP_SLEEF AND OMNIREMAP_SLEEF_PC_FOUND)
  set(omniremap_sleef_target PkgConfig::OMNIREMAP_SLEEF_PC)
  list(APPEND OMNIREMAP_CONFIG_DEPENDENCIES "pkg_check_modules(OMNIREMAP_SLEEF_PC REQUIRED IMPORTED_TARGET sleef)")
elseif(OMNIREMAP_SLEEF AND SLEEF_LIBRARY AND SLEEF_INCLUDE_DIR)
  # The same name the package's configuration gives it again.
  add_library(omniremap_sleef UNKNOWN IMPORTED)
  set_target_properties(omniremap_sleef PROPERTIES IMPORTED_LOCATION ${SLEEF_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${SLEEF_INCLUDE_DIR})
  set(omniremap_sleef_target omniremap_sleef)
  list(APPEND OMNIREMAP_CONFIG_DEPENDENCIES
       "find_library(OMNIREMAP_SLEEF_LIBRARY sleef REQUIRED)"
       "if(NOT TARGET omniremap_sleef)"
       "  add_library(omniremap_sleef UNKNOWN IMPORTED)"
       "  set_target_properties(omniremap_sleef PROPERTIES IMPORTED_LOCATION \${OMNIREMAP_SLEEF_LIBRARY})"
       "endif()")
endif()
# The plan's four- and eight-lane gathers and the filtered paths' tap sums
# need no vector library: they are built for AVX2 (and the eight-lane ones
# for AVX-512F) in every build and run only where the processor has it and
# the vector unit chosen allows it (src/library/plan_gather.cpp,
# src/resample/tap_lanes.cpp).
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/library/plan_gather_avx2.cpp
                            ${PROJECT_SOURCE_DIR}/src/resample/tap_lanes_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/library/plan_gather_avx512.cpp
                            ${PROJECT_SOURCE_DIR}/src/resample/tap_lanes_avx512.cpp PROPERTIES COMPILE_OPTIONS -mavx512f)
if(omniremap_sleef_target)
  omniremap_depend(${omniremap_sleef_target})
  target_compile_definitions(omniremap_layer_settings INTERFACE OMNIREMAP_HAVE_SLEEF)
  set_source_files_properties(${OMNIREMAP_VM_DIR}/vector_math_sse4.cpp PROPERTIES COMPILE_OPTIONS -msse4.1)
  set_source_files_properties(${OMNIREMAP_VM_DIR}/vector_math_avx.cpp
                              ${PROJECT_SOURCE_DIR}/src/resample/lanczos_weights_avx.cpp PROPERTIES COMPILE_OPTIONS -mavx)
  set_source_files_properties(${OMNIREMAP_VM_DIR}/vector_math_avx512.cpp
                              ${PROJECT_SOURCE_DIR}/src/resample/lanczos_weights_avx512.cpp PROPERTIES COMPILE_OPTIONS -mavx512f)
else()
  message(WARNING "SLEEF (libsleef-dev) not found or OMNIREMAP_SLEEF off: sines, cosines and arc functions fall back to "
                  "the C library, whose last bits depend on the processor, and the vector paths are off")
endif()

