# `cmake --install`: the launcher, its desktop entry and icon in the usual
# prefix layout. The launcher finds its SDL3 beside itself (the release
# folder) or in the prefix's library folder.
include(GNUInstallDirs)
if(NOT WIN32 AND NOT APPLE)
    set_target_properties(vlm-launcher PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
install(TARGETS vlm-launcher RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(NOT WIN32 AND NOT APPLE)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/velmora.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    if(TARGET vlm_icon)
        install(FILES "${VLM_ICON_PNG}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
    endif()
endif()
