# Installing: the program with its data and font aliases in a folder of its own
# (it runs from there), a launcher on the path, and the desktop entry and icons
# where desktops look for them. Every path is relative to the prefix, so DESTDIR
# works as usual.
include(GNUInstallDirs)
set(LUMO_PROGRAM_DIR lib/pellam-orinth)
set(game_dir ${PROJECT_BINARY_DIR}/game)

install(TARGETS PellamOrinth RUNTIME DESTINATION ${LUMO_PROGRAM_DIR})
install(FILES ${game_dir}/main.pak ${PROJECT_SOURCE_DIR}/platform/gdi/fonts.conf
        DESTINATION ${LUMO_PROGRAM_DIR})

file(RELATIVE_PATH LAUNCHER_TO_PROGRAM /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${LUMO_PROGRAM_DIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/pellam-orinth.in ${PROJECT_BINARY_DIR}/packaging/pellam-orinth
               @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/pellam-orinth DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry starts the launcher by its full path under the prefix given at
# install time ("cmake --install --prefix" may differ from the configured one).
install(CODE "
  set(LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pellam-orinth\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/pellam-orinth.desktop.in\"
                 \"${PROJECT_BINARY_DIR}/packaging/pellam-orinth.desktop\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/packaging/pellam-orinth.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size 48 64 128 256)
  install(FILES ${PROJECT_BINARY_DIR}/icons/pellam-orinth-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pellam-orinth.png)
endforeach()

# "cmake --build BUILD --target uninstall" removes what the last install put down.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Removing the installed files")
