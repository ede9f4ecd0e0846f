# The Debian packages, built by CPack from the install rules (one component per package):
#   orvanto              the main program, its desktop entry, icon and man page, the setup program,
#                        /etc/orvanto with machine.ini and Orvanto.ini, the group "orvanto"
#   orvanto-fax-printer  the CUPS backend bxfax, the PPD, the session agent (user unit and autostart
#                        entry), BXSendFax, FaxVerb and the file-manager verb, faxmon.conf, the spool
#                        root
#   orvanto-spooler      OVSpooler with its unit (not enabled), the polkit rule's template, the
#                        account "ovspooler"
# `cpack --config CPackConfig.cmake` in the build folder writes them into packages/.

set(ORV_DEB_VERSION ${PROJECT_VERSION}-1)
set(ORV_MAINTAINER "Brennix Software <info@brennix.example>")
set(src ${PROJECT_SOURCE_DIR}/packaging)
set(out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${out})
set(ORV_PPD_FILE ${CMAKE_INSTALL_PREFIX}/share/ppd/orvanto/BXFaxPrinter.ppd)
set(ORV_POLKIT_TEMPLATE ${CMAKE_INSTALL_FULL_DATADIR}/orvanto/50-orvanto-spooler.rules.in)
set(ORV_SPOOLER_SETTINGS_EXAMPLE ${CMAKE_INSTALL_FULL_DATADIR}/orvanto/OVSpooler.ini)
set(ORV_ADMIN_GROUP_MARK "@ADMIN_GROUP@")

# A man page or changelog as Debian keeps them: gzip without name or time, so builds are equal.
function(orv_gzip_file input output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
    execute_process(COMMAND gzip -9nc ${input} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${input} failed")
    endif()
endfunction()

# The maintainer scripts: the shared functions take the place of their marker line.
file(READ ${src}/common.sh ORV_MAINTSCRIPT_COMMON)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src}/common.sh)

orv_gzip_file(${src}/changelog ${out}/changelog.Debian.gz)
orv_gzip_file(${src}/orvanto/Orvanto.1 ${out}/Orvanto.1.gz)

# Each package's maintainer scripts: packaging/<package>/<script>.in for any of the four dpkg runs.
foreach(package ${ORV_COMPONENT_MAIN} ${ORV_COMPONENT_FAX} ${ORV_COMPONENT_SPOOLER})
    file(MAKE_DIRECTORY ${out}/${package})
    set(ORV_SCRIPTS_${package} "")
    foreach(script preinst postinst prerm postrm)
        if(EXISTS ${src}/${package}/${script}.in)
            configure_file(${src}/${package}/${script}.in ${out}/${package}/${script} @ONLY
                           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                            WORLD_READ WORLD_EXECUTE)
            list(APPEND ORV_SCRIPTS_${package} ${out}/${package}/${script})
        endif()
    endforeach()
    install(FILES ${src}/copyright ${out}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
            COMPONENT ${package})
    if(EXISTS ${src}/${package}/lintian-overrides)
        install(FILES ${src}/${package}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
                RENAME ${package} COMPONENT ${package})
    endif()
endforeach()

# orvanto
install(FILES ${src}/orvanto/machine.ini ${src}/orvanto/Orvanto.ini DESTINATION ${ORV_ETC_FULL_DIR}
        COMPONENT ${ORV_COMPONENT_MAIN})
install(FILES ${src}/orvanto/orvanto.sysusers DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d
        RENAME orvanto.conf COMPONENT ${ORV_COMPONENT_MAIN})
install(FILES ${out}/Orvanto.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${ORV_COMPONENT_MAIN})
file(WRITE ${out}/${ORV_COMPONENT_MAIN}/conffiles
     "${ORV_ETC_FULL_DIR}/machine.ini\n${ORV_ETC_FULL_DIR}/Orvanto.ini\n")

# orvanto-fax-printer
install(FILES ${src}/orvanto-fax-printer/BXFaxPrinter.ppd DESTINATION ${CMAKE_INSTALL_PREFIX}/share/ppd/orvanto
        COMPONENT ${ORV_COMPONENT_FAX})
install(DIRECTORY DESTINATION /var/spool/orvanto-fax COMPONENT ${ORV_COMPONENT_FAX})
file(WRITE ${out}/${ORV_COMPONENT_FAX}/conffiles
     "${ORV_ETC_FULL_DIR}/faxmon.conf\n${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart/orvanto-fax-agent.desktop\n")

# orvanto-spooler
install(FILES ${src}/orvanto-spooler/orvanto-spooler.sysusers DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d
        RENAME orvanto-spooler.conf COMPONENT ${ORV_COMPONENT_SPOOLER})
# The commented OVSpooler.ini that the postinst puts in /etc/orvanto where there is none.
install(FILES ${src}/orvanto-spooler/OVSpooler.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/orvanto
        COMPONENT ${ORV_COMPONENT_SPOOLER})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brennix Software")
set(CPACK_PACKAGE_CONTACT ${ORV_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL ${ORV_COMPONENT_MAIN} ${ORV_COMPONENT_FAX} ${ORV_COMPONENT_SPOOLER})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Every folder of the packages 0755, whatever the builder's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageFolderModes.cmake)
# gzip: several times faster than xz on these programs, and every dpkg reads it.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)

string(TOUPPER ${ORV_COMPONENT_MAIN} main)
string(TOUPPER ${ORV_COMPONENT_FAX} fax)
string(TOUPPER ${ORV_COMPONENT_SPOOLER} spooler)

set(CPACK_DEBIAN_${main}_PACKAGE_NAME ${ORV_COMPONENT_MAIN})
set(CPACK_DEBIAN_${main}_PACKAGE_SECTION mail)
# Besides the libraries (dpkg-shlibdeps): what the program runs or loads by name. The WebEngine
# helper process (libqt6webenginecore6-bin) is not among them: the library's own shlibs name it,
# so dpkg-shlibdeps adds it with its version.
set(CPACK_DEBIAN_${main}_PACKAGE_DEPENDS
    "passwd, poppler-utils, xdg-utils, shared-mime-info, fonts-liberation2, libqt6sql6-odbc, libqt6sql6-sqlite, libqt6webengine6-data, qt6-translations-l10n")
set(CPACK_DEBIAN_${main}_PACKAGE_RECOMMENDS
    "libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, fonts-crosextra-carlito, fonts-crosextra-caladea")
set(CPACK_DEBIAN_${main}_PACKAGE_CONTROL_EXTRA ${ORV_SCRIPTS_${ORV_COMPONENT_MAIN}} ${out}/${ORV_COMPONENT_MAIN}/conffiles)
set(CPACK_COMPONENT_${main}_DESCRIPTION "fax, e-mail and SMS client for the office
Orvanto reads, files, searches, prints and sends the fax, e-mail and SMS
messages of the office's shared folders, kept in one MariaDB database; a
separate messaging server owns the fax lines, mail accounts and SMS lines.
.
This package holds the main program, its machine settings in /etc/orvanto
and the group 'orvanto' whose members read the database account.")

set(CPACK_DEBIAN_${fax}_PACKAGE_NAME ${ORV_COMPONENT_FAX})
set(CPACK_DEBIAN_${fax}_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_${fax}_PACKAGE_DEPENDS "orvanto (= ${ORV_DEB_VERSION}), cups-client, cups-filters")
set(CPACK_DEBIAN_${fax}_PACKAGE_RECOMMENDS "cups-daemon")
set(CPACK_DEBIAN_${fax}_PACKAGE_CONTROL_EXTRA ${ORV_SCRIPTS_${ORV_COMPONENT_FAX}} ${out}/${ORV_COMPONENT_FAX}/conffiles)
set(CPACK_COMPONENT_${fax}_DESCRIPTION "fax printer of Orvanto
Whatever is printed on the print queue BXFaxPrinter becomes a fax: the
CUPS backend hands the job to the user's session agent, which opens the
send-fax program. The file managers offer 'Invia a Orvanto fax' on
documents.
.
The queue is created when the package is first configured, and again by
dpkg-reconfigure orvanto-fax-printer.")

set(CPACK_DEBIAN_${spooler}_PACKAGE_NAME ${ORV_COMPONENT_SPOOLER})
set(CPACK_DEBIAN_${spooler}_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_${spooler}_PACKAGE_DEPENDS "orvanto (= ${ORV_DEB_VERSION})")
set(CPACK_DEBIAN_${spooler}_PACKAGE_RECOMMENDS "cups-daemon")
set(CPACK_DEBIAN_${spooler}_PACKAGE_CONTROL_EXTRA ${ORV_SCRIPTS_${ORV_COMPONENT_SPOOLER}})
set(CPACK_COMPONENT_${spooler}_DESCRIPTION "fax print queue spooler of Orvanto
OVSpooler prints the faxes and fax reports that the messaging server
queues for this computer. Its systemd unit OVSpoolerSrv is installed but
not enabled: the fax print queue window of Orvanto enables and starts it.")

include(CPack)
