# The vector math of src/resample/vector_math*.cpp: the vector library with
# fused-free functions at every width, each unit's kernels compiled with its
# own code generation flags (the rest of the program keeps the x86-64
# baseline; the unit is chosen at run time), the dump helper that the tests
# run under different environments, and the benchmark.
option(OMNIREMAP_SLEEF "Vector math from SLEEF (off: the C library, whose bits depend on the processor)" ON)
if(OMNIREMAP_SLEEF)
  find_library(SLEEF_LIBRARY sleef)
  find_path(SLEEF_INCLUDE_DIR sleef.h)
endif()
set(OMNIREMAP_VM_DIR ${PROJECT_SOURCE_DIR}/src/resample)
if(OMNIREMAP_SLEEF AND SLEEF_LIBRARY AND SLEEF_INCLUDE_DIR)
  target_include_directories(omniremap_core PRIVATE ${SLEEF_INCLUDE_DIR})
  target_link_libraries(omniremap_core PRIVATE ${SLEEF_LIBRARY})
  target_compile_definitions(omniremap_core PRIVATE OMNIREMAP_HAVE_SLEEF)
  set_source_files_properties(${OMNIREMAP_VM_DIR}/vector_math_sse4.cpp PROPERTIES COMPILE_OPTIONS -msse4.1)
  set_source_files_properties(${OMNIREMAP_VM_DIR}/vector_math_avx.cpp PROPERTIES COMPILE_OPTIONS -mavx)
  set_source_files_properties(${OMNIREMAP_VM_DIR}/vector_math_avx512.cpp PROPERTIES COMPILE_OPTIONS -mavx512f)
else()
  message(WARNING "SLEEF (libsleef-dev) not found or OMNIREMAP_SLEEF off: sines, cosines and arc functions fall back to "
                  "the C library, whose last bits depend on the processor, and the vector paths are off")
endif()

