# The layer check, run as a test (cmake -P):
#   LIBRARY  the library file as installed: it must define no symbol of the
#            command line (the parser, the usage and help texts, the run);
#   NM       the nm that reads it;
#   FOLDERS  folders (relative to SOURCE_DIR, separated by commas) whose
#            files may include only the public headers (<omniremap/...> or
#            "omniremap/..."), their own folder's headers by bare name, and
#            system headers: never a path into the library's sources.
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

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "layers: no command line in the library; ${FOLDERS} on the public headers only")
