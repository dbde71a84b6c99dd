# The program on a desktop: the help library beside the built program, the icon drawn from
# the program's own artwork, and what `cmake --install` puts where a Linux desktop finds it.
# The Debian package (package.cmake) is made from these same rules.

# A manual page from NAME.SECTION.in: the version filled in, compressed as manual pages are
# kept, installed in its section.
function(tavelin_install_man source)
  get_filename_component(page ${source} NAME_WLE)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  set(dir ${CMAKE_BINARY_DIR}/man)
  configure_file(${source} ${dir}/${page} @ONLY)
  add_custom_command(
    OUTPUT ${dir}/${page}.gz
    COMMAND gzip -9nc ${page} > ${page}.gz
    WORKING_DIRECTORY ${dir}
    DEPENDS ${dir}/${page}
    COMMENT "Compressing the manual page ${page}")
  add_custom_target(man-${page} ALL DEPENDS ${dir}/${page}.gz)
  install(FILES ${dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# Beside the built program, so that help works without installing.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/PMTavlin.hlp ${CMAKE_BINARY_DIR}/PMTavlin.hlp COPYONLY)

add_executable(pmtavelin-icon icontool/mkicon.cpp)
target_link_libraries(pmtavelin-icon PRIVATE pmresources)

set(TAVELIN_ICON_SIZES 32 48 64 128 256)
set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(icon_files)
foreach(size ${TAVELIN_ICON_SIZES})
  list(APPEND icon_files ${icon_dir}/pmtavelin-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND pmtavelin-icon ${icon_dir} ${TAVELIN_ICON_SIZES}
  DEPENDS pmtavelin-icon
  COMMENT "Drawing the desktop icon")
add_custom_target(pmtavelin-icons ALL DEPENDS ${icon_files})

install(FILES PMTavlin.hlp DESTINATION ${CMAKE_INSTALL_DATADIR}/pmtavelin)
tavelin_install_man(${CMAKE_CURRENT_SOURCE_DIR}/pmtavelin.1.in)

# The copyright notice and the history of releases, where Debian keeps them for a package.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/pmtavelin)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(pmtavelin-changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})
install(FILES pmtavelin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES pmtavelin-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME pmtavelin.xml)
foreach(size ${TAVELIN_ICON_SIZES})
  install(FILES ${icon_dir}/pmtavelin-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pmtavelin.png)
endforeach()

# Refresh the desktop's caches when installing for real (not into a staging DESTDIR).
install(CODE [[
  if(NOT "$ENV{DESTDIR}")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    if(update_mime)
      execute_process(COMMAND ${update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(update_desktop)
      execute_process(COMMAND ${update_desktop} "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
  endif()
]])
