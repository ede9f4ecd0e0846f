# Where the programs and their files are installed. The Debian packages are the installation, so
# the prefix is /usr unless one is given (a prefix left at CMake's own default /usr/local becomes
# /usr as well, so that a build folder configured before keeps building correct packages).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

# The program folder: every program but Orvanto itself (on PATH) and the CUPS backend. Not the
# multiarch library folder GNUInstallDirs gives for /usr: the programs are no libraries.
set(ORV_PROGRAM_DIR lib/orvanto)
set(ORV_PROGRAM_FULL_DIR ${CMAKE_INSTALL_PREFIX}/${ORV_PROGRAM_DIR})
# Settings folder <etc>; /etc for the /usr prefix.
set(ORV_ETC_FULL_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/orvanto)
# System units stay in /lib/systemd/system, where Debian 12 packages keep them; user units have
# always been under /usr/lib.
set(ORV_SYSTEM_UNIT_DIR /lib/systemd/system)
set(ORV_USER_UNIT_DIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)

# The three packages, one install component each.
set(ORV_COMPONENT_MAIN orvanto)
set(ORV_COMPONENT_FAX orvanto-fax-printer)
set(ORV_COMPONENT_SPOOLER orvanto-spooler)
