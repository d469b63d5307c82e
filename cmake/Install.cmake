# The installed layout (cmake --install <build> --prefix P, DESTDIR honoured) and the Debian package
# (cpack -G DEB in the build folder):
#   P/bin                       modelith, mdlt_rt, pushbuild, echoport
#   P/lib/modelith              the helpers the studio starts or loads (mdlt_cut, Vectrel.so)
#   P/share/modelith            the program folder: resources and default files
#   P/share/applications, P/share/mime/packages, P/share/icons/hicolor
# The programs find these from their own place: <bin>/../lib/modelith and <bin>/../share/modelith.
install(TARGETS modelith mdlt_rt pushbuild echoport RUNTIME DESTINATION bin)
install(TARGETS mdlt_cut RUNTIME DESTINATION ${MDLT_INSTALL_HELPERDIR})
# The font cache the programs of a build folder keep in the source tree's program folder stays out.
install(DIRECTORY ${MDLT_SOURCE_DATA_DIR}/ DESTINATION share/modelith PATTERN fontcache EXCLUDE)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/desktop/modelith.desktop DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/desktop/modelith-project.xml DESTINATION share/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/shell/icons/modelith.svg DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME modelith)
set(CPACK_PACKAGE_VENDOR "Modelith")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "2D drafting and 3D modelling studio")
set(CPACK_PACKAGE_CONTACT "Modelith developers <modelith@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The run-time libraries of every installed program and plug-in, as dpkg-shlibdeps finds them; what
# is loaded at run time, which it cannot see (Qt's display plug-ins, the OpenGL and EGL drivers the
# views load through libepoxy); the desktop tools the studio starts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libgl1, libegl1, libgl1-mesa-dri, shared-mime-info, desktop-file-utils, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xterm | x-terminal-emulator, xdotool")
include(CPack)
