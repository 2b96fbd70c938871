# make install: the program, its Czech catalogue where the catalogue looks
# (share/caldrix beside bin), the desktop entry and the icon at the hicolor
# sizes, drawn at build time by tools/icon-set.
include(GNUInstallDirs)
install(TARGETS caldrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(CALDRIX_SHARED_LIBS)
    # A build with shared libraries installs them privately beside the program.
    set(caldrix_libraries caldrix_app caldrix_app_render caldrix_app_views caldrix_app_state caldrix_app_kit
        caldrix_cloud_client caldrix_updates caldrix_engine caldrix_platform
        caldrix_https caldrix_core caldrix_probe)
    install(TARGETS ${caldrix_libraries} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/caldrix)
    # Each library finds its own dependencies beside it: the program's run
    # path reaches only the libraries it names itself.
    set_target_properties(caldrix PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/caldrix")
    set_target_properties(${caldrix_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/resources/cs.json" DESTINATION ${CMAKE_INSTALL_DATADIR}/caldrix)
install(FILES "${PROJECT_SOURCE_DIR}/resources/caldrix.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY "${CMAKE_BINARY_DIR}/icons/hicolor" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
