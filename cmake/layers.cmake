# The library's layers, lowest first. Each layer is a target compiled from
# the sources listed below for its folders, and the layers' objects make
# the one installed library (libomniremap). A file includes the public
# headers, the system's, and the headers of its own layer and the layers
# below it, never those of a higher one (cmake/check_layers.cmake, run as
# the test Layers.NoLayerIncludesAHigherOne):
#   base      the thread pool, the vector maths
#   records   what every part shares: the kind table, the size record of a
#             panorama, the planes and their allocation, the failure lines
#   images    the codecs: pictures only, the formats as rows of a table
#   geometry  the projections and the layouts of the kinds, as rows
#   engine    resampling, lighting, tile pyramids and the preview pages
#   library   the public calls of include/omniremap/
# The command line (src/cli) and the Python module (python/) are on the
# public headers only.
set(OMNIREMAP_LAYERS base records images geometry engine library)
set(OMNIREMAP_LAYER_base src/base)
set(OMNIREMAP_LAYER_records src)
set(OMNIREMAP_LAYER_images src/imageio)
set(OMNIREMAP_LAYER_geometry src/projections src/layouts)
set(OMNIREMAP_LAYER_engine src/resample src/lighting src/tiles src/preview)
set(OMNIREMAP_LAYER_library src/library)
# Headers of a lower layer that a layer still keeps out, file by file: the
# codecs know pictures, not the kinds of map, so the images layer includes
# neither the kind table nor the kinds' cells, though both are records.
set(OMNIREMAP_KEEP_OUT_images src/map_kinds.h src/cell_table.h)

# Every source of a folder, one a line, sorted: a file added to a folder is
# added here too (configuring stops at a source that is in no list).
set(OMNIREMAP_SOURCES_src_base
  src/base/vector_math.cpp
  src/base/vector_math_avx.cpp
  src/base/vector_math_avx512.cpp
  src/base/vector_math_sse2.cpp
  src/base/vector_math_sse4.cpp
  src/base/workers.cpp
)
set(OMNIREMAP_SOURCES_src
  src/map_kinds.cpp
  src/panorama.cpp
  src/report.cpp
)
set(OMNIREMAP_SOURCES_src_imageio
  src/imageio/builtin_codecs.cpp
  src/imageio/codec_report.cpp
  src/imageio/container_bytes.cpp
  src/imageio/container_table.cpp
  src/imageio/dds.cpp
  src/imageio/exr.cpp
  src/imageio/file_diagnosis.cpp
  src/imageio/format_guess.cpp
  src/imageio/format_table.cpp
  src/imageio/hdr.cpp
  src/imageio/header_text.cpp
  src/imageio/held_streams.cpp
  src/imageio/jpeg.cpp
  src/imageio/ktx2.cpp
  src/imageio/output_file.cpp
  src/imageio/pfm.cpp
  src/imageio/plane.cpp
  src/imageio/png.cpp
  src/imageio/ppm.cpp
  src/imageio/read_report.cpp
  src/imageio/row_blocks.cpp
  src/imageio/rows_written.cpp
  src/imageio/sample_convert.cpp
  src/imageio/texture.cpp
  src/imageio/tga_read.cpp
  src/imageio/tga_write.cpp
  src/imageio/tiff.cpp
)
set(OMNIREMAP_SOURCES_src_projections
  src/projections/camera.cpp
  src/projections/cube.cpp
  src/projections/disc.cpp
  src/projections/eac.cpp
  src/projections/healpix.cpp
  src/projections/isocube.cpp
  src/projections/latlong.cpp
  src/projections/projection_table.cpp
  src/projections/rhombic.cpp
  src/projections/rhombic_geometry.cpp
  src/projections/unicube.cpp
)
set(OMNIREMAP_SOURCES_src_layouts
  src/layouts/cell_grid.cpp
  src/layouts/held_samples.cpp
  src/layouts/layout_common.cpp
  src/layouts/layout_table.cpp
  src/layouts/single_image.cpp
  src/layouts/six_faces.cpp
)
set(OMNIREMAP_SOURCES_src_resample
  src/resample/face_sampler.cpp
  src/resample/filtered_transform.cpp
  src/resample/lanczos_weights.cpp
  src/resample/lanczos_weights_avx.cpp
  src/resample/lanczos_weights_avx512.cpp
  src/resample/mip_levels.cpp
  src/resample/seam_sampler.cpp
  src/resample/source_frame.cpp
  src/resample/tap_lanes.cpp
  src/resample/tap_lanes_avx2.cpp
  src/resample/tap_lanes_avx512.cpp
  src/resample/texel_density.cpp
  src/resample/transform.cpp
  src/resample/transform_reference.cpp
)
set(OMNIREMAP_SOURCES_src_lighting
  src/lighting/brdf.cpp
  src/lighting/cube_texels.cpp
  src/lighting/environment.cpp
  src/lighting/lighting_outputs.cpp
  src/lighting/prefilter.cpp
  src/lighting/sh.cpp
)
set(OMNIREMAP_SOURCES_src_tiles
  src/tiles/face_cascade.cpp
  src/tiles/face_shrink.cpp
  src/tiles/tile_description.cpp
  src/tiles/tile_pyramid.cpp
  src/tiles/tile_render.cpp
  src/tiles/tile_source.cpp
  src/tiles/tile_viewers.cpp
)
set(OMNIREMAP_SOURCES_src_preview
  src/preview/preview.cpp
  src/preview/preview_page.cpp
  src/preview/viewer_page.cpp
)
set(OMNIREMAP_SOURCES_src_library
  src/library/convert.cpp
  src/library/file_io.cpp
  src/library/file_naming.cpp
  src/library/filters.cpp
  src/library/panorama_records.cpp
  src/library/pictures.cpp
  src/library/plan.cpp
  src/library/plan_gather.cpp
  src/library/plan_gather_avx2.cpp
  src/library/plan_gather_avx512.cpp
  src/library/plan_raw.cpp
  src/library/raw_frames.cpp
  src/library/read_write.cpp
  src/library/held_read.cpp
  src/library/stereo.cpp
  src/library/version.cpp
)
