# Run by CPack before it makes a package: the packages of earlier builds go,
# as their versions differ, so that build/programs/xbee-console_*.deb names
# one package.
file(GLOB old_packages ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}_*.deb
     ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}_*.deb.sha256
     ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-*.zip
     ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-*.zip.sha256)
if(old_packages)
    file(REMOVE ${old_packages})
endif()
