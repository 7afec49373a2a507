# The Windows installer (NSIS, through CPack): the programs in one folder,
# a Start-menu entry and an uninstaller, at the version project() sets.
# `make windows-installer`, or `cpack -G NSIS` in the Windows build.
install(TARGETS doririvi-manager doririvi-cli RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION doc)

set(CPACK_GENERATOR NSIS)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME "Doririvi Manager")
set(CPACK_PACKAGE_VENDOR "Doririvi Manager developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Doririvi Manager")
set(CPACK_PACKAGE_FILE_NAME "doririvi-manager-${PROJECT_VERSION}-win64")
set(CPACK_STRIP_FILES ON)
# A 64-bit installer into the 64-bit Program Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Doririvi Manager ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Doririvi Manager")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_PACKAGE_EXECUTABLES doririvi-manager "Doririvi Manager")
include(CPack)
