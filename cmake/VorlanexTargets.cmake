# Warnings and sanitizers are applied per target, never globally.
function(vorlanex_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(VORLANEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VORLANEX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# The program's folders that a file may include from: "folder/Header.h".
set(VORLANEX_FOLDERS model db storage export ui app)

# Fails the configuration when a file of this folder includes a header of a folder that is not
# below it: includes run only downward (ui/app -> export/storage -> db -> model).
function(vorlanex_check_includes folder)
  cmake_parse_arguments(ARG "" "" "MAY_INCLUDE" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z]+)/.*" "\\1" included "${line}")
      if(included IN_LIST VORLANEX_FOLDERS AND NOT included STREQUAL folder
         AND NOT included IN_LIST ARG_MAY_INCLUDE)
        message(FATAL_ERROR "${file} includes from ${included}/, which ${folder}/ must not "
                            "depend on (it may include from: ${folder} ${ARG_MAY_INCLUDE})")
      endif()
    endforeach()
  endforeach()
endfunction()

# A library of the program: sources of one folder, headers found as "folder/Header.h". DEPENDS
# names the libraries below it; their folders are the only ones the folder's files may include
# from, besides the folders of FOLDER_ALSO_USES (for executables that share the folder).
function(vorlanex_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;FOLDER_ALSO_USES" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  vorlanex_target_defaults(${target})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(below "")
  foreach(dependency IN LISTS ARG_DEPENDS)
    if(dependency MATCHES "^vorlanex_(.+)$")
      list(APPEND below ${CMAKE_MATCH_1})
    endif()
  endforeach()
  vorlanex_check_includes(${folder} MAY_INCLUDE ${below} ${ARG_FOLDER_ALSO_USES})
endfunction()
