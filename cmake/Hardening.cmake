# The product's libraries and programs (src/, apps/) compile and link with the flags Debian builds
# its packages with: dpkg-buildflags with every hardening feature on (fortified C library calls,
# stack protector, format checks, read-only relocations bound at start). Optimisation and debug
# information stay the build type's, and the prefix maps are left out: the top CMakeLists.txt maps
# the checkout to "." for every target, which lets ccache share objects between checkouts. Tests and benchmarks keep the
# plain flags; the sanitizer and fuzz builds, whose run-time libraries replace the checked calls,
# take none.

function(orv_harden_product_targets)
    find_program(ORV_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT ORV_DPKG_BUILDFLAGS OR ORV_SANITIZE OR ORV_FUZZ)
        return()
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                                ${ORV_DPKG_BUILDFLAGS} --get ${kind}
                        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^(-g[0-9]*|-O[0-9sgz]?|-f(file|debug|macro)-prefix-map=.*)$")
        set(${kind} ${flags})
    endforeach()
    # The fortified calls need the optimiser: a Debug build would only be warned.
    set(compile ${CPPFLAGS} ${CXXFLAGS})
    list(TRANSFORM compile REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")

    get_property(targets GLOBAL PROPERTY ORV_OWN_TARGETS)
    foreach(t ${targets})
        get_target_property(dir ${t} SOURCE_DIR)
        if(dir MATCHES "^${PROJECT_SOURCE_DIR}/(src|apps)(/|$)")
            target_compile_options(${t} PRIVATE ${compile})
            target_link_options(${t} PRIVATE ${LDFLAGS})
        endif()
    endforeach()
endfunction()
