# What is installed, and the packages made of it: a .deb from the Linux build,
# a .zip from the Windows build.
include(GNUInstallDirs)

# The JSON Schema of each document --json writes, its version in the name.
set(xbee_json_schemas doc/schemas/xbee-console-frame-1.schema.json
                      doc/schemas/xbee-console-discovery-1.schema.json
                      doc/schemas/xbee-console-settings-1.schema.json)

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
    # Debian's policy: manual pages and the changelog gzipped (-n: no name or
    # time stamp inside, so that a rebuild gives the same bytes).
    find_program(XBEE_GZIP gzip REQUIRED)
    set(papers ${PROJECT_BINARY_DIR}/packaging)
    set(gzipped)
    foreach(page xbee-console xbee-console-sim xbee-sim-pty)
        add_custom_command(OUTPUT ${papers}/${page}.1.gz
                           COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${page}.1
                                   ${papers}/${page}.1
                           COMMAND ${XBEE_GZIP} -9nf ${papers}/${page}.1
                           DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1 VERBATIM)
        list(APPEND gzipped ${papers}/${page}.1.gz)
    endforeach()
    install(FILES ${papers}/xbee-console.1.gz ${papers}/xbee-console-sim.1.gz
                  ${papers}/xbee-sim-pty.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # One file completes the three programs; bash-completion loads it by the
    # command's name.
    foreach(program xbee-console xbee-console-sim xbee-sim-pty)
        install(FILES packaging/bash-completion/xbee-console
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
                RENAME ${program})
    endforeach()
    # The simulator's address file too: xbee-console-sim -c takes it there;
    # and the pictures the README shows, where its links find them.
    set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/xbee-console)
    install(FILES README.md LICENSE sim/xbee_adr.cfg DESTINATION ${docdir})
    install(FILES doc/network-map.png doc/network-map-nodes-24.png DESTINATION ${docdir}/doc)
    install(FILES ${papers}/copyright ${papers}/changelog.gz DESTINATION ${docdir})
    install(FILES ${xbee_json_schemas} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/xbee-console/schemas)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # --map renders SVG and PNG with Graphviz's dot; DOT needs nothing. The
    # completion is loaded by bash-completion.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "graphviz, bash-completion")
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
# The extended description, a paragraph of lines within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "xbee-console sends local and remote AT commands and text messages to an
XBee ZigBee radio in API mode as API frames, and shows every answer field by
field with its status codes in words. It discovers the network and draws a
map of it, and it can watch the radio live or log a session.
.
A simulated radio network comes with it, to try it without hardware:
xbee-console-sim runs the terminal on it, xbee-sim-pty serves it on a
pseudo-terminal for any serial tool.")
# Debian's policy: installed programs stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(NOT WIN32)
    # /usr/share/doc/xbee-console/copyright, machine-readable, from LICENSE.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${license}")
    set(holder ${CMAKE_MATCH_1})
    string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" terms "${license}")
    string(STRIP "${terms}" terms)
    string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
    string(REGEX REPLACE "\n" "\n " terms "${terms}")
    file(WRITE ${papers}/copyright
         "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
         "Upstream-Name: xbee-console\n\n"
         "Files: *\nCopyright: ${holder}\nLicense: Expat\n ${terms}\n")
    # The changelog of a package built from git: the commit and its date.
    set(xbee_changelog_source "the project's sources")
    set(xbee_changelog_date "Thu, 01 Jan 2026 00:00:00 +0000")
    find_package(Git QUIET)
    if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%h%n%aD
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE head
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
        if(NOT failed)
            string(REPLACE "\n" ";" head "${head}")
            list(GET head 0 commit)
            list(GET head 1 xbee_changelog_date)
            set(xbee_changelog_source "commit ${commit}")
        endif()
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${papers}/changelog @ONLY)
    add_custom_command(OUTPUT ${papers}/changelog.gz
                       COMMAND ${XBEE_GZIP} -9nkf ${papers}/changelog
                       DEPENDS ${papers}/changelog VERBATIM)
    list(APPEND gzipped ${papers}/changelog.gz)
    add_custom_target(packaging_papers ALL DEPENDS ${gzipped})
endif()
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/remove_old_packages.cmake)
include(CPack)
