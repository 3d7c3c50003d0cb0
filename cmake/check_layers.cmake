# The layer check, run as a test (cmake -P):
#   LIBRARY  the library file as installed: it must define no symbol of the
#            command line (the parser, the usage and help texts, the run);
#   NM       the nm that reads it;
#   FOLDERS  folders (relative to SOURCE_DIR, separated by commas) whose
#            files may include only the public headers (<omniremap/...> or
#            "omniremap/..."), their own folder's headers by bare name, and
#            system headers: never a path into the library's sources;
#   LAYERS   the file of the library's layers (below).
cmake_minimum_required(VERSION 3.22)

set(failures "")

if(LIBRARY)
  execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_status ERROR_QUIET)
  if(NOT nm_status EQUAL 0)
    # A shared library's exports are its dynamic symbols.
    execute_process(COMMAND ${NM} -C -D --defined-only ${LIBRARY}
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_status)
  endif()
  if(NOT nm_status EQUAL 0)
    list(APPEND failures "nm could not read ${LIBRARY}")
  endif()
  string(REGEX MATCHALL
         "[^\n]*omniremap::(print_usage|print_help|parse_command_line|omniremap_main|run)\\([^\n]*|[^\n]*omniremap::(CommandLine|SourceArgument)[^\n]*"
         found "${symbols}")
  foreach(line ${found})
    list(APPEND failures "the library defines a command-line symbol: ${line}")
  endforeach()
endif()

string(REPLACE "," ";" FOLDERS "${FOLDERS}")
foreach(folder ${FOLDERS})
  file(GLOB files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  if(NOT files)
    list(APPEND failures "no sources in ${folder}")
  endif()
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "#[ \t]*include[ \t]*[<\"]omniremap/[A-Za-z0-9_]+\\.h[>\"]")
        continue()
      endif()
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(name ${CMAKE_MATCH_1})
        if(NOT name MATCHES "/" AND EXISTS ${SOURCE_DIR}/${folder}/${name})
          continue()
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]*)>")
        # A system header, so long as it is not one of the library's own
        # reached through an include directory.
        if(NOT EXISTS ${SOURCE_DIR}/src/${CMAKE_MATCH_1})
          continue()
        endif()
      endif()
      file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
      list(APPEND failures "${shown} includes a private header: ${line}")
    endforeach()
  endforeach()
endforeach()

# LAYERS: the file of the library's layers (cmake/layers.cmake), lowest
# first: a file of a layer's folder may include headers of its own layer and
# the layers below, the public headers and the system's, never a header of
# a higher layer or of a folder in no layer; nor a header its layer lists in
# OMNIREMAP_KEEP_OUT_<layer> (paths from the source directory).
if(LAYERS)
  include(${LAYERS})
  set(layer_index 0)
  foreach(layer ${OMNIREMAP_LAYERS})
    foreach(folder ${OMNIREMAP_LAYER_${layer}})
      set(index_of_${folder} ${layer_index})
      set(layer_of_${folder} ${layer})
    endforeach()
    math(EXPR layer_index "${layer_index} + 1")
  endforeach()
  foreach(layer ${OMNIREMAP_LAYERS})
    foreach(folder ${OMNIREMAP_LAYER_${layer}})
      file(GLOB files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.inc)
      if(NOT files)
        list(APPEND failures "no sources in ${folder}")
      endif()
      foreach(file ${files})
        get_filename_component(here ${file} DIRECTORY)
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${includes})
          if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
            continue()
          endif()
          set(name ${CMAKE_MATCH_1})
          # Where the include finds a header of the project's: beside the
          # file for a quoted name, else through the library's include
          # directory (src/); the public headers and the system's are not
          # the layers' concern.
          set(target "")
          if(line MATCHES "\"" AND EXISTS ${here}/${name})
            set(target ${here}/${name})
          elseif(EXISTS ${SOURCE_DIR}/src/${name})
            set(target ${SOURCE_DIR}/src/${name})
          endif()
          if(target STREQUAL "")
            continue()
          endif()
          get_filename_component(target ${target} ABSOLUTE)
          get_filename_component(target_dir ${target} DIRECTORY)
          file(RELATIVE_PATH target_folder ${SOURCE_DIR} ${target_dir})
          file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
          file(RELATIVE_PATH shown_target ${SOURCE_DIR} ${target})
          if(NOT DEFINED index_of_${target_folder})
            list(APPEND failures "${shown} (layer ${layer}) includes ${shown_target}, of no layer of the library")
          elseif(index_of_${target_folder} GREATER index_of_${folder})
            list(APPEND failures
                 "${shown} (layer ${layer}) includes ${shown_target} of the higher layer ${layer_of_${target_folder}}")
          elseif(shown_target IN_LIST OMNIREMAP_KEEP_OUT_${layer})
            list(APPEND failures "${shown} (layer ${layer}) includes ${shown_target}, which its layer keeps out")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
set(checked "")
if(LIBRARY)
  list(APPEND checked "no command line in the library")
endif()
if(FOLDERS)
  list(JOIN FOLDERS ", " shown)
  list(APPEND checked "${shown} on the public headers only")
endif()
if(LAYERS)
  list(JOIN OMNIREMAP_LAYERS " < " shown)
  list(APPEND checked "no layer including a higher one (${shown})")
endif()
list(JOIN checked "; " checked)
message(STATUS "layers: ${checked}")
