# Where `cmake --install` puts things, under any prefix:
#   bin/tarvion                                   the program
#   share/tarvion/lang/<lang>/messages.mo         its catalogs, found from the
#                                                 program's folder as ../share/tarvion/lang
#   share/applications/tarvion.desktop            the desktop entry
#   share/icons/hicolor/<size>/apps/tarvion.*     the icon, for menus and task bars
include(GNUInstallDirs)

install(TARGETS tarvion RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Whatever catalogs the build compiled into <build>/lang/<lang>/, with the
# same layout.
install(DIRECTORY ${PROJECT_BINARY_DIR}/lang/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvion/lang
        FILES_MATCHING PATTERN "*.mo"
        PATTERN "CMakeFiles" EXCLUDE)

install(FILES ${PROJECT_SOURCE_DIR}/data/tarvion.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

install(FILES ${PROJECT_SOURCE_DIR}/data/icons/tarvion.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS TARVION_THEME_ICON_SIZES)
    install(FILES ${PROJECT_BINARY_DIR}/data/hicolor/${size}x${size}/apps/tarvion.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
