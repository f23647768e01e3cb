# The Debian package nerova-tools: what packaging/ adds to the programs' own install rules
# (manual pages, bash completion, AppStream metainfo, copyright, changelog, maintainer
# scripts), and CPack's DEB generator. scripts/package builds it from a build configured
# with the prefix /usr.

set(NEROVA_PACKAGE_NAME nerova-tools)
# The maintainer's address and the AppStream ids (the domain reversed) come from this domain,
# as do the addresses in packaging/changelog and packaging/copyright.
set(NEROVA_PACKAGE_DOMAIN "nerova.example")
string(REPLACE "." ";" appstream_id_prefix "${NEROVA_PACKAGE_DOMAIN}")
list(REVERSE appstream_id_prefix)
list(JOIN appstream_id_prefix "." appstream_id_prefix)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${NEROVA_PACKAGE_NAME})

# gzip -9n: compressed as Debian wants, without a name or time stamp, so builds repeat.
function(nerova_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
endfunction()

# The pages name the build's USB ids, rule folder and version.
set(compressed_files)
foreach(page nerova nerova-sim fwupdate edidutil)
  configure_file(${packaging_dir}/man/${page}.1.in ${packaging_out}/man/${page}.1 @ONLY)
  nerova_gzip(${packaging_out}/man/${page}.1 ${packaging_out}/man/${page}.1.gz)
  list(APPEND compressed_files ${packaging_out}/man/${page}.1.gz)
endforeach()
nerova_gzip(${packaging_dir}/changelog ${packaging_out}/changelog.gz)
list(APPEND compressed_files ${packaging_out}/changelog.gz)
add_custom_target(packaging_files ALL DEPENDS ${compressed_files})

# fwupdate-classic shares the updaters' page.
file(CREATE_LINK fwupdate.1.gz ${packaging_out}/man/fwupdate-classic.1.gz SYMBOLIC)
install(FILES ${packaging_out}/man/nerova.1.gz ${packaging_out}/man/nerova-sim.1.gz
              ${packaging_out}/man/fwupdate.1.gz ${packaging_out}/man/fwupdate-classic.1.gz
              ${packaging_out}/man/edidutil.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${packaging_dir}/bash-completion/nerova
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# One metainfo file per desktop program; the modalias tells software centres which
# device the programs are for.
string(TOUPPER "${NEROVA_UDEV_VENDOR}" METAINFO_VENDOR)
string(TOUPPER "${NEROVA_UDEV_PRODUCT}" METAINFO_PRODUCT)
function(nerova_metainfo program name summary description)
  set(METAINFO_PROGRAM ${program})
  string(REPLACE "-" "_" METAINFO_ID "${appstream_id_prefix}.${program}")
  set(METAINFO_NAME ${name})
  set(METAINFO_SUMMARY ${summary})
  set(METAINFO_DESCRIPTION ${description})
  configure_file(${packaging_dir}/metainfo.xml.in ${packaging_out}/${METAINFO_ID}.metainfo.xml
                 @ONLY)
  install(FILES ${packaging_out}/${METAINFO_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endfunction()
nerova_metainfo(fwupdate "Nerova Update" "Update the firmware of the Nerova HDMI accessory"
                "Finds the accessory on USB, restarts it into its bootloader, writes the firmware \
the program carries, verifies every page and restarts the accessory.")
nerova_metainfo(fwupdate-classic "Nerova Update Classic"
                "Update the Nerova HDMI accessory with the classic firmware"
                "The classic edition of the firmware updater, with the classic firmware and texts: \
it finds the accessory on USB, restarts it into its bootloader, writes and verifies the \
firmware and restarts the accessory, telling the application version it ran.")
nerova_metainfo(edidutil "Nerova EDID Utility"
                "Read, edit and write the EDIDs of the Nerova HDMI accessory"
                "Reads the EDIDs the accessory holds, shows them as hex text to check and edit, \
calculates their checksums, saves and loads them as files and writes them into the \
accessory's custom EDID slots.")

install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
        DESTINATION ${package_doc_dir})

# Maintainer scripts: load the udev rule on installation and forget it on removal.
foreach(script postinst postrm)
  configure_file(${packaging_dir}/debian/${script}.in ${packaging_out}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NEROVA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Nerova host tools developers <tools@${NEROVA_PACKAGE_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "host tools for the Nerova HDMI accessory")
# Lines of at most 80 characters; a line that starts with a space is shown as it is.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Host-side tools of the Nerova HDMI accessory, reached over USB:"
  " - fwupdate and fwupdate-classic: the firmware updater, in two editions;"
  " - edidutil: reads, edits, checks, saves and writes the accessory's EDIDs;"
  " - nerova: the command line: firmware update, device list, EDID commands;"
  " - nerova-sim: a simulated accessory, to try the tools without hardware."
  "A udev rule gives the user logged in at the seat access to the accessory.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${packaging_out}/debian/postinst ${packaging_out}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
