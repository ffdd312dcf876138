# Installing: the program with its data and font aliases in a folder of its own
# (it runs from there), a launcher on the path, and the desktop entry and icons
# where desktops look for them. DESTDIR stages the install as usual. The folders
# come from GNUInstallDirs; a bin folder may be absolute (/usr/games).
#
# What it installs: LUMO_INSTALL_PROGRAM (the program file, default the PellamOrinth
# target), LUMO_INSTALL_DATA (main.pak) and LUMO_INSTALL_ICONS (the folder of
# pellam-orinth-<size>.png); LUMO_INSTALL_WORK is a folder for the generated files.
include(GNUInstallDirs)
set(LUMO_PROGRAM_DIR lib/pellam-orinth)
if(NOT DEFINED LUMO_INSTALL_DATA)
  set(LUMO_INSTALL_DATA ${PROJECT_BINARY_DIR}/game/main.pak)
endif()
if(NOT DEFINED LUMO_INSTALL_ICONS)
  set(LUMO_INSTALL_ICONS ${PROJECT_BINARY_DIR}/icons)
endif()
if(NOT DEFINED LUMO_INSTALL_WORK)
  set(LUMO_INSTALL_WORK ${PROJECT_BINARY_DIR}/packaging)
endif()
set(lumo_sizes 48 64 128 256)

# Before anything is copied: the full folders under the prefix given at install
# time ("cmake --install --prefix" may differ from the configured one, and may be
# relative), the folders this install is about to create, and the launcher and
# desktop entry written for these folders.
install(CODE "
  set(LUMO_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(LUMO_WORK \"${LUMO_INSTALL_WORK}\")
  set(LUMO_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(LUMO_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(LUMO_PROGRAM_DIR \"${LUMO_PROGRAM_DIR}\")
  set(LUMO_ICON_SIZES \"${lumo_sizes}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallBegin.cmake\")")

if(DEFINED LUMO_INSTALL_PROGRAM)
  install(PROGRAMS ${LUMO_INSTALL_PROGRAM} DESTINATION ${LUMO_PROGRAM_DIR})
else()
  install(TARGETS PellamOrinth RUNTIME DESTINATION ${LUMO_PROGRAM_DIR})
endif()
install(FILES ${LUMO_INSTALL_DATA} ${PROJECT_SOURCE_DIR}/platform/gdi/fonts.conf
              ${PROJECT_SOURCE_DIR}/platform/d3d/vhwb.dat
        DESTINATION ${LUMO_PROGRAM_DIR})
install(PROGRAMS ${LUMO_INSTALL_WORK}/pellam-orinth DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LUMO_INSTALL_WORK}/pellam-orinth.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN LISTS lumo_sizes)
  install(FILES ${LUMO_INSTALL_ICONS}/pellam-orinth-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pellam-orinth.png)
endforeach()

# Last: what an uninstall needs, kept with the installed files.
install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/InstallEnd.cmake\")")

# "cmake --build BUILD --target uninstall" removes what was installed under the
# configured prefix.
add_custom_target(uninstall
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/install.sh --uninstall ${CMAKE_INSTALL_PREFIX}
  COMMENT "Removing the installed files"
  VERBATIM)
