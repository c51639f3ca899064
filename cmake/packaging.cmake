# What is installed, and the packages made of it: a .deb from the Linux build,
# a .zip from the Windows build.
include(GNUInstallDirs)

# The JSON Schema of each document --json writes, its version in the name.
set(xbee_json_schemas doc/schemas/xbee-console-frame-1.schema.json
                      doc/schemas/xbee-console-discovery-1.schema.json)

if(WIN32)
    # The zip holds the program and its papers side by side, as it is used.
    install(TARGETS xbee-console RUNTIME DESTINATION .)
    install(FILES README.md LICENSE sim/xbee_adr.cfg DESTINATION .)
    install(FILES ${xbee_json_schemas} DESTINATION schemas)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows-x86_64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    install(TARGETS xbee-console xbee-console-sim xbee-sim-pty
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES doc/xbee-console.1 doc/xbee-console-sim.1 doc/xbee-sim-pty.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # One file completes the three programs; bash-completion loads it by the
    # command's name.
    foreach(program xbee-console xbee-console-sim xbee-sim-pty)
        install(FILES packaging/bash-completion/xbee-console
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
                RENAME ${program})
    endforeach()
    # The simulator's address file too: xbee-console-sim -c takes it there.
    install(FILES README.md LICENSE sim/xbee_adr.cfg
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/xbee-console)
    install(FILES ${xbee_json_schemas} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/xbee-console/schemas)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # --map renders SVG and PNG with Graphviz's dot; DOT needs nothing.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS graphviz)
    set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package_version.cmake)
xbee_package_version(${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} CPACK_PACKAGE_VERSION)
set(CPACK_PACKAGE_NAME xbee-console)
set(CPACK_PACKAGE_VENDOR "The xbee-console developers")
set(CPACK_PACKAGE_CONTACT "The xbee-console developers <xbee-console@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Console terminal for an XBee radio in API mode behind an FTDI USB adapter")
set(CPACK_PACKAGE_DESCRIPTION
    "Sends local and remote AT commands and text messages as XBee API frames and shows every answer field by field. Includes a simulated radio network (xbee-console-sim, xbee-sim-pty) to try it without hardware.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/remove_old_packages.cmake)
include(CPack)
