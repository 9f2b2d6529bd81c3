# cpack -G DEB: vestary_<version>_amd64.deb from the install rules, installed under /usr.
# The dependencies (Qt, zlib, OpenSSL, libsodium, the burning libraries) come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Install with DESTDIR, so the prefix the install rules see is /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Vestary developers <vestary@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "backup scheduler that writes ZIP archives")
set(CPACK_PACKAGE_DESCRIPTION
    "Vestary packs chosen folders into dated ZIP archives on a schedule, keeps the archive\n"
    "collection under a size limit, copies new archives to other folders, burns them to\n"
    "disc, and restores, tests and repairs archives. It runs in the tray or, without a\n"
    "desktop, as a systemd user service.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xorriso")
set(CPACK_STRIP_FILES ON)
include(CPack)
