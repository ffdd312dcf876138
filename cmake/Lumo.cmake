# lumo_library(NAME DIRS dir... [DEPS target...] [LIBS lib...])
# A static library `lumo_NAME` from every .cpp directly in (and below) the given
# folders. A folder with no sources yet gives an interface library, so the build
# stays whole while the tree grows.
function(lumo_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    if(dir STREQUAL "core")
      # core/app and core/debug form their own library
      file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/*.cpp)
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    endif()
    list(APPEND sources ${found})
  endforeach()
  # The program's entry point is not part of any library.
  list(FILTER sources EXCLUDE REGEX "/game/screens/Main\\.cpp$")
  if(sources)
    add_library(lumo_${name} STATIC ${sources})
    target_include_directories(lumo_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(lumo_${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
  else()
    add_library(lumo_${name} INTERFACE)
    target_include_directories(lumo_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(lumo_${name} INTERFACE ${ARG_DEPS} ${ARG_LIBS})
  endif()
endfunction()
