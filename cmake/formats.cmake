# The image formats that come from libraries, each optional: a library that
# is found, as an imported target, is linked to the library
# (omniremap_depend) and announced to its code by a compile definition; without it the format's codec is absent and the
# program says this build does not read or write the format. Radiance HDR
# needs no library and is always there.
#
# OMNIREMAP_CONFIG_DEPENDENCIES collects the lines an installed package
# configuration needs to find the same libraries again.

option(OMNIREMAP_WITH_PNG "Read and write PNG files with libspng, when it is found" ON)
option(OMNIREMAP_WITH_JPEG "Read and write JPEG files with libjpeg-turbo, when it is found" ON)
option(OMNIREMAP_WITH_EXR "Read and write OpenEXR files with OpenEXR 3, when it is found" ON)
option(OMNIREMAP_WITH_TIFF "Read and write TIFF files with libtiff, when it is found" ON)
option(OMNIREMAP_WITH_ZSTD "Compress KTX2 levels with libzstd (/zstd), when it is found" ON)

set(OMNIREMAP_CONFIG_DEPENDENCIES "")
set(OMNIREMAP_FORMATS_FOUND "")
set(OMNIREMAP_FORMATS_MISSING "")

# Finds one pkg-config module as an imported target and links it.
function(omniremap_pkg_format format_name option variable module definition)
  if(NOT ${option})
    list(APPEND OMNIREMAP_FORMATS_MISSING "${format_name} (off)")
  elseif(PkgConfig_FOUND)
    pkg_check_modules(${variable} QUIET IMPORTED_TARGET ${module})
  endif()
  if(${option} AND ${variable}_FOUND)
    omniremap_depend(PkgConfig::${variable})
    target_compile_definitions(omniremap_layer_settings INTERFACE ${definition})
    list(APPEND OMNIREMAP_FORMATS_FOUND ${format_name})
    list(APPEND OMNIREMAP_CONFIG_DEPENDENCIES
         "pkg_check_modules(${variable} REQUIRED IMPORTED_TARGET ${module})")
  elseif(${option})
    list(APPEND OMNIREMAP_FORMATS_MISSING "${format_name} (${module} not found)")
  endif()
  set(OMNIREMAP_FORMATS_FOUND "${OMNIREMAP_FORMATS_FOUND}" PARENT_SCOPE)
  set(OMNIREMAP_FORMATS_MISSING "${OMNIREMAP_FORMATS_MISSING}" PARENT_SCOPE)
  set(OMNIREMAP_CONFIG_DEPENDENCIES "${OMNIREMAP_CONFIG_DEPENDENCIES}" PARENT_SCOPE)
endfunction()

omniremap_pkg_format(png OMNIREMAP_WITH_PNG OMNIREMAP_SPNG spng OMNIREMAP_HAVE_PNG)
omniremap_pkg_format(jpg OMNIREMAP_WITH_JPEG OMNIREMAP_JPEG libjpeg OMNIREMAP_HAVE_JPEG)
omniremap_pkg_format(tif OMNIREMAP_WITH_TIFF OMNIREMAP_TIFF libtiff-4 OMNIREMAP_HAVE_TIFF)
omniremap_pkg_format(ktx2-zstd OMNIREMAP_WITH_ZSTD OMNIREMAP_ZSTD libzstd OMNIREMAP_HAVE_ZSTD)

if(OMNIREMAP_WITH_EXR)
  find_package(OpenEXR 3 CONFIG QUIET)
  if(OpenEXR_FOUND)
    # The core (OpenEXRCore) checks each chunk's decompressed size.
    omniremap_depend(OpenEXR::OpenEXR)
    omniremap_depend(OpenEXR::OpenEXRCore)
    target_compile_definitions(omniremap_layer_settings INTERFACE OMNIREMAP_HAVE_EXR)
    list(APPEND OMNIREMAP_FORMATS_FOUND exr)
    list(APPEND OMNIREMAP_CONFIG_DEPENDENCIES "find_dependency(OpenEXR 3 CONFIG)")
  else()
    list(APPEND OMNIREMAP_FORMATS_MISSING "exr (OpenEXR 3 not found)")
  endif()
else()
  list(APPEND OMNIREMAP_FORMATS_MISSING "exr (off)")
endif()

list(APPEND OMNIREMAP_FORMATS_FOUND hdr)
string(REPLACE ";" ", " _found "${OMNIREMAP_FORMATS_FOUND}")
message(STATUS "omniremap image formats besides ppm, pfm and tga: ${_found}")
if(OMNIREMAP_FORMATS_MISSING)
  string(REPLACE ";" ", " _missing "${OMNIREMAP_FORMATS_MISSING}")
  message(STATUS "omniremap image formats left out: ${_missing}")
endif()
