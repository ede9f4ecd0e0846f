# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) between staging the packages' files and packing them: every
# folder of the staging tree becomes 0755. The install rules make folders with mkdir, which the
# builder's umask narrows (under umask 077 every folder of the packages would be private, and no
# user could start a program or read its files); CMake's default folder permissions pass through
# the same mkdir. Files already have the modes of their install rules.
cmake_policy(SET CMP0009 NEW)  # links are not followed
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(folders "")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
        list(APPEND folders "${entry}")
    endif()
endforeach()
if(folders)
    file(CHMOD ${folders} DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
