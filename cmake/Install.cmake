# Installing like a desktop program: the executable, its desktop entry, icon and AppStream data,
# the licence and the notices; and a Debian package of it (cpack -G DEB).
include(GNUInstallDirs)

set(PELMOR_APP_ID org.pelmor.Pelmor)
# The command: lower case, as Debian's commands are (the manual page and desktop entry follow).
set(PELMOR_EXECUTABLE pelmor)
# Where people find the project and report faults (AppStream data, the package's Homepage).
set(PELMOR_HOMEPAGE "https://github.com/pelmor/pelmor" CACHE STRING "The project's home page")
set(PELMOR_BUGTRACKER "${PELMOR_HOMEPAGE}/issues" CACHE STRING "Where faults are reported")
set(PELMOR_SCREENSHOT "https://raw.githubusercontent.com/pelmor/pelmor/main/docs/form-gsi.png"
    CACHE STRING "A screenshot of the form, for software centres")
set(PELMOR_SHARE ${PROJECT_SOURCE_DIR}/share)

install(TARGETS pelmor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
    configure_file(${PELMOR_SHARE}/linux/${PELMOR_APP_ID}.desktop.in
                   ${CMAKE_BINARY_DIR}/share/${PELMOR_APP_ID}.desktop @ONLY)
    configure_file(${PELMOR_SHARE}/linux/${PELMOR_APP_ID}.metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/share/${PELMOR_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/share/${PELMOR_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_BINARY_DIR}/share/${PELMOR_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${PELMOR_SHARE}/linux/icons/${PELMOR_APP_ID}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size IN LISTS PELMOR_ICON_SIZES)
        install(FILES ${PELMOR_SHARE}/linux/icons/${size}x${size}/${PELMOR_APP_ID}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()

    # Debian's places: the licence as /usr/share/doc/pelmor/copyright, a compressed changelog and
    # manual page (gzip -9n: no name or time stamp inside, as lintian asks).
    set(PELMOR_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/pelmor)
    find_program(GZIP_EXE gzip REQUIRED)
    # The manual pages, English and Japanese, carry the version.
    configure_file(${PELMOR_SHARE}/debian/pelmor.1.in ${CMAKE_BINARY_DIR}/share/pelmor.1 @ONLY)
    configure_file(${PELMOR_SHARE}/debian/pelmor.ja.1.in ${CMAKE_BINARY_DIR}/share/pelmor.ja.1 @ONLY)
    foreach(pair "${PELMOR_SHARE}/debian/changelog;changelog.Debian.gz" "${CMAKE_BINARY_DIR}/share/pelmor.1;pelmor.1.gz"
                 "${CMAKE_BINARY_DIR}/share/pelmor.ja.1;pelmor.ja.1.gz")
        list(GET pair 0 source)
        list(GET pair 1 target)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/share/${target}
            COMMAND ${GZIP_EXE} -9nc ${source} > ${CMAKE_BINARY_DIR}/share/${target}
            DEPENDS ${source})
        list(APPEND PELMOR_GZIPPED ${CMAKE_BINARY_DIR}/share/${target})
    endforeach()
    add_custom_target(PelmorPackageDocs ALL DEPENDS ${PELMOR_GZIPPED})
    install(FILES ${PELMOR_SHARE}/debian/copyright ${CMAKE_BINARY_DIR}/share/changelog.Debian.gz
            DESTINATION ${PELMOR_DOCDIR})
    install(FILES ${CMAKE_BINARY_DIR}/share/pelmor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_BINARY_DIR}/share/pelmor.ja.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1 RENAME pelmor.1.gz)
else()
    set(PELMOR_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/pelmor)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICES.md DESTINATION ${PELMOR_DOCDIR})

# cpack -G DEB: the dependencies come from the libraries the executable links (dpkg-shlibdeps),
# plus what it loads at run time without linking it.
set(CPACK_PACKAGE_NAME pelmor)
set(CPACK_PACKAGE_VENDOR "Pelmor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "location setting tool for the SignalNow early-warning client")
set(CPACK_PACKAGE_DESCRIPTION "Pelmor sets the place the SignalNow earthquake early-warning client
warns for: click it on a map or type its address, and the tool fills in the
coordinates, the address, the early-warning area name and code (from tables
it carries) and the J-SHIS ground amplification factor, then writes them into
the settings of each SignalNow edition. The interface is in Japanese.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Pelmor developers <pelmor@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PELMOR_HOMEPAGE})
# Loaded, not linked: the display plugins, a font with Japanese. The browser's helper process
# (libqt6webenginecore6-bin) comes from the engine library's symbols file through shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk | fonts-japanese-gothic")
# Qt's own texts (menus, buttons) in Japanese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
endif()
include(CPack)
