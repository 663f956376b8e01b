# cmake --install build --prefix P [--strip] lays the programs out as a Linux
# user gets them: both programs, the wallpaper's helper and their data files
# together in P/lib/mirel-pond/ (as in build/bin/, so each finds the others and
# the data beside itself), links to the two programs in P/bin/, the settings'
# desktop entry in P/share/applications/ with its icon in the hicolor theme, and
# the help page in P/share/doc/mirel-pond/. The programs find the help page
# from their own folder, so P may be any folder, not only the configured prefix.
set(MIREL_INSTALL_FOLDER lib/mirel-pond)
install(TARGETS mirel-pond mirel-pond-scr mirel-pond-helper RUNTIME DESTINATION ${MIREL_INSTALL_FOLDER})
install(FILES ${MIREL_BIN_DIR}/Resources.dat ${MIREL_BIN_DIR}/StartupResources.dat
  DESTINATION ${MIREL_INSTALL_FOLDER})
install(FILES ${CMAKE_SOURCE_DIR}/src/Settings/mirel-pond-settings.desktop DESTINATION share/applications)
foreach(program mirel-pond mirel-pond-scr)
  install(CODE "
    set(links \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${links}\")
    message(STATUS \"Linking: \${links}/${program}\")
    file(CREATE_LINK ../${MIREL_INSTALL_FOLDER}/${program} \"\${links}/${program}\" SYMBOLIC)")
endforeach()
install(FILES "${MIREL_BIN_DIR}/Mirel Pond - Vandolin 3D Screensaver.html" DESTINATION share/doc/mirel-pond)
# The pond's icon at the theme's usual sizes (the Icon generator draws each).
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${MIREL_CONTENT_OUT}/Icon/program/mirel-pond-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME mirel-pond.png)
endforeach()
