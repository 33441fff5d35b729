# The Debian package: `cpack -G DEB` in the build folder writes
# tarvion_<version>_<arch>.deb, installing under /usr. Its dependencies on
# shared libraries are read from the program by dpkg-shlibdeps; the encoder
# it launches is a dependency of its own, and so is libyuv, which converts
# every frame for it (named too, so that the package says so even where
# dpkg-shlibdeps cannot find the library's own package).
set(TARVION_PACKAGE_CONTACT "Tarvion developers <tarvion@example.org>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvion)
set(CPACK_PACKAGE_VENDOR "Tarvion developers")
set(CPACK_PACKAGE_CONTACT "${TARVION_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small screen recorder for the X11 desktop")
set(CPACK_PACKAGE_DESCRIPTION [[
Tarvion records the top-left region of the screen into time-stamped MP4
files. It sends raw I420 frames to the ffmpeg encoder over a local TCP
connection; ffmpeg does the compression.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVION_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libyuv0")
# On a Wayland session the screen can only be read through the desktop
# portal, whose ScreenCast comes from a backend of the desktop's own: apt
# brings them in unless told not to.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-desktop-portal, xdg-desktop-portal-gtk | xdg-desktop-portal-kde | xdg-desktop-portal-wlr")

include(CPack)
