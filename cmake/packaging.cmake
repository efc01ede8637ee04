# CPack: the Debian package kesto_VERSION_ARCH.deb built from the install rules (`make package`).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kesto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The KESTO developers")
set(CPACK_PACKAGE_CONTACT "The KESTO developers <kesto@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "questionnaire of hearing-aid benefit: record, score and report")
# Debian shows the lines as they are: keep them short.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "KESTO administers, scores and reports a 24-item self-assessment questionnaire"
  "of hearing-aid benefit for hearing clinics: it records a subject, takes the"
  "answers from a paper form or on screen, scores the four subscales for both"
  "listening conditions, places them among built-in percentile norms, and prints"
  "the score report and the paper questionnaire."
  "kesto-cli does the same from the command line, without a display.")
# Debian's own layout (/usr/bin, /usr/share/...), whatever prefix the build folder was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link are found by dpkg-shlibdeps; what it cannot see is named here: the
# fonts the printed layouts are measured with and the Qt SQL driver of the patient index (a plugin).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libqt6sql6-sqlite, libpq5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
# No maintainer scripts: Debian's triggers update the MIME, desktop and icon caches.

include(CPack)
