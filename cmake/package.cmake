# The Debian package of the shipped build (make package): build/NAME_VERSION_ARCH.deb with the program as
# /usr/bin/NAME, its desktop entry and AppStream metainfo, the icon in the hicolor theme at 48, 128 and
# 256 pixels, and the library dependencies dpkg-shlibdeps finds. NAME is the manifest's name(), the last
# element of its repo, so that the kilns of several games install side by side.

file(READ "${KILN_MANIFEST}" kiln_manifest_text)
string(JSON kiln_repo ERROR_VARIABLE kiln_json_error GET "${kiln_manifest_text}" repo)
string(JSON kiln_title ERROR_VARIABLE kiln_json_error GET "${kiln_manifest_text}" title)
string(REGEX REPLACE "^.*/" "" kiln_package "${kiln_repo}")
string(REGEX REPLACE "^v" "" kiln_package_version "${KILN_VERSION}")
if(NOT kiln_package_version MATCHES "^[0-9]")
  set(kiln_package_version "0~${kiln_package_version}")  # a Debian version starts with a digit
endif()
if(KILN_ALL STREQUAL "true")
  set(kiln_display_name "Kiln launcher")
  set(kiln_summary "Builds statically recompiled games from your own copies of them")
else()
  set(kiln_display_name "${kiln_title} — kiln installer")
  set(kiln_summary "Builds ${kiln_title} from your own copy of the game")
endif()
set(KILN_PACKAGE_MAINTAINER "kiln installer maintainers <maintainers@kiln-installer.example>"
    CACHE STRING "Maintainer field of the Debian package")

if(NOT kiln_package MATCHES "^[a-z0-9][a-z0-9.+-]+$")
  # Only make package fails: the program itself builds from any manifest.
  add_custom_target(kiln_package_files
    COMMAND ${CMAKE_COMMAND} -E echo "The manifest's name \"${kiln_package}\" is not a Debian package name (a-z, 0-9, . + -)."
    COMMAND ${CMAKE_COMMAND} -E false)
  return()
endif()

# Texts as the two formats want them: Desktop Entry string escapes, XML character escapes.
function(kiln_desktop_escape out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(kiln_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The AppStream id in reverse-DNS form from the repo (owner/name), with the characters ids may not hold
# turned into underscores.
string(REPLACE "/" "." kiln_appstream_id "io.github.${kiln_repo}")
string(REGEX REPLACE "[^A-Za-z0-9._]" "_" kiln_appstream_id "${kiln_appstream_id}")
string(TOLOWER "${kiln_appstream_id}" kiln_appstream_id)

string(TIMESTAMP kiln_release_date "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH, when set, fixes it
string(TIMESTAMP kiln_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
kiln_desktop_escape(kiln_desktop_name "${kiln_display_name}")
kiln_desktop_escape(kiln_desktop_comment "${kiln_summary}")
kiln_xml_escape(kiln_xml_name "${kiln_display_name}")
kiln_xml_escape(kiln_xml_summary "${kiln_summary}")
kiln_xml_escape(kiln_xml_title "${kiln_title}")
kiln_xml_escape(kiln_xml_maintainer "${KILN_PACKAGE_MAINTAINER}")
set(kiln_man_name "${kiln_package}")
string(REPLACE "\\" "\\e" kiln_man_summary "${kiln_summary}")

set(kiln_pkg_dir "${CMAKE_BINARY_DIR}/package")
configure_file(cmake/package/app.desktop.in "${kiln_pkg_dir}/${kiln_package}.desktop" @ONLY)
configure_file(cmake/package/metainfo.xml.in "${kiln_pkg_dir}/${kiln_appstream_id}.metainfo.xml" @ONLY)
configure_file(cmake/package/copyright.in "${kiln_pkg_dir}/copyright" @ONLY)
configure_file(cmake/package/changelog.in "${kiln_pkg_dir}/changelog" @ONLY)
configure_file(cmake/package/manual.1.in "${kiln_pkg_dir}/${kiln_package}.1" @ONLY)
foreach(doc changelog ${kiln_package}.1)
  add_custom_command(OUTPUT "${kiln_pkg_dir}/${doc}.gz"
    COMMAND gzip -9nc "${kiln_pkg_dir}/${doc}" > "${kiln_pkg_dir}/${doc}.gz"
    DEPENDS "${kiln_pkg_dir}/${doc}" VERBATIM)
endforeach()
# The program without its debugging symbols, as Debian ships programs (the build keeps them).
add_custom_command(OUTPUT "${kiln_pkg_dir}/${kiln_package}"
  COMMAND "${CMAKE_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note
          -o "${kiln_pkg_dir}/${kiln_package}" "$<TARGET_FILE:kiln>"
  DEPENDS kiln VERBATIM)
add_custom_target(kiln_package_files DEPENDS kiln_icons "${kiln_pkg_dir}/${kiln_package}"
                  "${kiln_pkg_dir}/changelog.gz" "${kiln_pkg_dir}/${kiln_package}.1.gz")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS "${kiln_pkg_dir}/${kiln_package}" DESTINATION bin)
install(FILES "${kiln_pkg_dir}/${kiln_package}.1.gz" DESTINATION share/man/man1)
install(FILES "${kiln_pkg_dir}/${kiln_package}.desktop" DESTINATION share/applications)
install(FILES "${kiln_pkg_dir}/${kiln_appstream_id}.metainfo.xml" DESTINATION share/metainfo)
foreach(size 48 128 256)
  install(FILES "${CMAKE_BINARY_DIR}/icons/icon-${size}.png" DESTINATION "share/icons/hicolor/${size}x${size}/apps"
          RENAME "${kiln_package}.png")
endforeach()
install(FILES "${kiln_pkg_dir}/copyright" "${kiln_pkg_dir}/changelog.gz" DESTINATION "share/doc/${kiln_package}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${kiln_package}")
set(CPACK_PACKAGE_VERSION "${kiln_package_version}")
set(CPACK_PACKAGE_CONTACT "${KILN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl and libzip are loaded at their first use, so dpkg-shlibdeps cannot see them: named here, beside
# what it finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88), libzip4 (>= 1.7)")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)  # "games" wants the program in /usr/games
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KILN_PACKAGE_MAINTAINER}")
# The folder dialog (the desktop's portal, else zenity or kdialog), opening files and the desktop folder.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal | zenity | kdialog, xdg-utils, xdg-user-dirs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${kiln_summary}
The kiln installer finds your own copy of ${kiln_title}, downloads the game
project's source archives into a build folder and runs the project's setup
under a pseudo terminal, with its step counter, a progress bar and the
console. At the end it starts the built game and adds desktop shortcuts.
Nothing of the game is uploaded or downloaded.")
set(CPACK_PACKAGE_FILE_NAME "${kiln_package}_${kiln_package_version}")
include(CPack)
