# cpack -G DEB: vestary_<version>_amd64.deb from the install rules, installed under /usr.
# The dependencies (Qt, zlib, OpenSSL, libsodium, the burning libraries) come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Install with DESTDIR, so the prefix the install rules see is /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Vestary developers <${VST_FEEDBACK_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "backup scheduler that writes ZIP archives")
# One string: separate arguments would become a list joined with semicolons.
set(CPACK_PACKAGE_DESCRIPTION "Vestary packs chosen folders into dated ZIP archives on a schedule,
keeps the archive collection under a size limit, copies new archives to other
folders, burns them to disc, and restores, tests and repairs archives. It runs
in the tray or, without a desktop, as a systemd user service.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xorriso")
set(CPACK_STRIP_FILES ON)
include(CPack)
