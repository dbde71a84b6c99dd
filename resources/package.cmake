# The Debian package: `cpack -G DEB` in a build folder packs exactly what the install rules
# put in place (the program, tvl, the help library, the desktop entry, the icon, the MIME
# type, the manual pages and the files under share/doc), laid out under /usr.
#
# The desktop's caches (MIME database, desktop entries, icon theme, manual page index) are
# refreshed by the triggers of the packages that own them, so the package has no maintainer
# scripts.

set(TAVELIN_MAINTAINER "PM Tavelin maintainers <maintainers@users.noreply.c-seed-e6039df6.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pmtavelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "PM Tavelin maintainers")
set(CPACK_PACKAGE_CONTACT "${TAVELIN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "personal organiser: notes, addresses and to-do lists in one tree")
# Lines of the long description stay within 80 columns, as dpkg and apt show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "PM Tavelin keeps one document file (*.TVL) that holds a tree of books,"
  "chapters, sections and pages of free text, address books, to-do lists and"
  "two-column lists. Nodes are added, renamed, moved and copied in a tree"
  "window; each opens in a window of its own inside the main window, and whole"
  "subtrees and single entries travel through the clipboard, also between two"
  "running copies of the program."
  "."
  "The package also holds tvl, a command-line tool that checks a document and"
  "says where it is damaged, prints its outline, or saves it again.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVELIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# A source package is not made here; `cpack` alone makes the binary package.
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
