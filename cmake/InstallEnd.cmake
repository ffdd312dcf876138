# Run by the install script after everything is copied (see Install.cmake): the list
# an uninstall works from, beside the program. "file PATH" for every installed file,
# then "folder PATH" for every folder the install created, deepest first. Paths are
# the installed ones, without DESTDIR.
set(lines "")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${LUMO_UNINSTALL_LIST}")
list(REMOVE_DUPLICATES CMAKE_INSTALL_MANIFEST_FILES)
set(destdir "$ENV{DESTDIR}")
string(LENGTH "${destdir}" n)
foreach(f IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  if(n GREATER 0)
    string(FIND "${f}" "${destdir}" at)
    if(at EQUAL 0)
      string(SUBSTRING "${f}" ${n} -1 f)
    endif()
  endif()
  string(APPEND lines "file ${f}\n")
endforeach()
list(SORT LUMO_CREATED_DIRS ORDER DESCENDING) # a folder after everything inside it
foreach(dir IN LISTS LUMO_CREATED_DIRS)
  string(APPEND lines "folder ${dir}\n")
endforeach()
message(STATUS "Installing: $ENV{DESTDIR}${LUMO_UNINSTALL_LIST}")
file(WRITE "$ENV{DESTDIR}${LUMO_UNINSTALL_LIST}" "${lines}")
