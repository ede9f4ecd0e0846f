# Helpers that give every target of ours the same flags, and let a folder list its sources by glob
# so that adding a file never needs an edit elsewhere.

# Flags for targets of our own code (not for third-party code).
function(orv_apply_flags target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
        $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-fexec-charset=CP1252>)
    if(ORV_WERROR)
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
    endif()
    if(ORV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        # GCC 12 gives false -Warray-bounds, -Wstringop-overflow, -Wstringop-overread and -Wrestrict
        # reports for standard-library code inlined into ours (std::string concatenation and
        # copies, fixed in GCC 13); with the precompiled headers they surface in units that compile
        # cleanly without them.
        target_compile_options(${target} PRIVATE
            $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
            -Wno-restrict>)
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
        QT_NO_CAST_FROM_BYTEARRAY)
    # The precompiled headers are given once the whole tree is known (orv_finish_targets).
    set_property(GLOBAL APPEND PROPERTY ORV_OWN_TARGETS ${target})
endfunction()

# Files compiled together as one unit (a unity batch): Qt, the standard library and our shared
# headers are most of a unit's compile time, and GCC 12's precompiled headers cost more to load than
# they save, so a batch parses and compiles them once for several files. An edit to one file
# recompiles only its batch. The files of a batch share one anonymous namespace and one scope for
# file-level using-declarations, so a file's own helpers need names of their own. GCC's warning about
# a type of the anonymous namespace used as a base or member in "a header" would take every file of
# the batch after the first for a header: off for batched targets. Batch size 1 compiles every file
# on its own, as scripts/sanitize.sh does, which shows a file that leans on another's includes.
# Four: eight files to a unit saved hardly more, and an edit would recompile eight files, which made
# a one-file rebuild of the main window slower than before.
set(ORV_UNITY_BATCH 4 CACHE STRING "Files of a product library compiled together as one unit (1: each on its own)")
# orv_batch(<target> <size> [<file>...]): the files given are compiled on their own, for headers
# that cannot meet others in one unit (macros named like our own identifiers, say).
function(orv_batch target size)
    if(size GREATER 1)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
        set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()

# orv_library(<name> [DIR <dir>] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [ALONE <file>...])
# A static library from every .cpp/.h directly in DIR (default: this folder), compiled in batches of
# ORV_UNITY_BATCH files; ALONE: files compiled on their own (see orv_batch).
function(orv_library name)
    cmake_parse_arguments(ARG "" "DIR" "PUBLIC_LIBS;PRIVATE_LIBS;ALONE" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
    if(NOT sources)
        # A library whose code has not arrived yet still links.
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${stub} "namespace { [[maybe_unused]] int ${name}_empty; }\n")
        set(sources ${stub})
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${ARG_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    orv_apply_flags(${name})
    list(TRANSFORM ARG_ALONE PREPEND ${ARG_DIR}/)
    orv_batch(${name} ${ORV_UNITY_BATCH} ${ARG_ALONE})
endfunction()

# orv_test(<name> [WINDOWS] [SCREEN <file>] [ALONE <file>...] LIBS ...): one test program from every
# .cpp in this folder, run by CTest as shards, each case also known by name (orv_test_runs). Tests
# run with the offscreen Qt platform. WINDOWS: the program opens windows, so its cases run a second
# time at twice the scale (suffix ".scale2"), where cut texts and lost layouts show, and a third time
# with the font a Debian desktop gives by default, DejaVu Sans 10 pt (suffix ".desktop"). SCREEN <file>:
# the offscreen platform's screens as that file describes them (a JSON file of
# tests/support/screens), for windows that fill a real desktop, such as a maximized main window;
# without it the platform has one screen of 800x600 pixels. X11 <gtest filter>: the cases the filter
# picks also run on the X server that scripts/test.sh starts (suffix ".x11"), where a window meets a
# window manager, real input and Qt WebEngine's own timing. The test files are compiled
# ORV_TEST_BATCH at a time as one unit (see below); ALONE: files compiled on their own (names or
# patterns such as Foo*.cpp), for headers that cannot meet in one unit.
# Eight: a test unit costs about 7 s of processor time before its first test, and eight files
# recompile at -Og in about the time four took at -O2, so an edit to a test waits no longer.
set(ORV_TEST_BATCH 8 CACHE STRING "Test files compiled together as one unit (1: each on its own)")
function(orv_test name)
    cmake_parse_arguments(ARG "WINDOWS" "SCREEN;X11" "LIBS;ALONE" ${ARGN})
    set(platform "offscreen")
    if(ARG_SCREEN)
        set(platform "offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/screens/${ARG_SCREEN}")
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_test_support GTest::gtest GTest::gmock)
    orv_apply_flags(${name})
    # Test units are two thirds of the build's compile time, and full debug information is a third
    # of theirs; line tables keep the file and line of every failure and sanitizer report. The
    # tests' own code is driving and checking, which needs no more optimisation than debugging
    # allows: -Og compiles a test unit in 40% less time than -O2. The libraries under test keep
    # the programs' flags; a Debug build keeps its -O0.
    target_compile_options(${name} PRIVATE -g1 $<$<NOT:$<CONFIG:Debug>>:-Og>)
    # The test framework, Qt and the header-only fixtures are most of a test unit's compile time:
    # batched like the libraries (orv_batch), helpers that several test files need have a shared
    # home in tests/support.
    set(alone "")
    if(ARG_ALONE)
        list(TRANSFORM ARG_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        file(GLOB alone CONFIGURE_DEPENDS ${ARG_ALONE})
    endif()
    orv_batch(${name} ${ORV_TEST_BATCH} ${alone})
    set(environment "QT_QPA_PLATFORM=${platform}")
    orv_test_runs(${name} "" "${environment}")
    if(ARG_WINDOWS)
        orv_test_runs(${name} .scale2 "${environment};QT_SCALE_FACTOR=2")
        orv_test_runs(${name} .desktop "${environment};ORV_TEST_FONT=DejaVu Sans,10")
    endif()
    if(ARG_X11)
        orv_test_runs(${name} .x11 "QT_QPA_PLATFORM=xcb" "${ARG_X11}")
    endif()
endfunction()

# Each case is known to CTest by name (label "case", for picking cases: ctest -R Suite.Case), and
# the whole program is also registered as ORV_TEST_SHARDS shards that split its cases between them
# (label "shard"). A full run takes the shards: starting a Qt program costs about as much as a
# typical case, so one process per case spent most of the run starting processes.
set(ORV_TEST_SHARDS 8 CACHE STRING "Processes each test program's cases are split over in a full run")
# A fourth argument, a gtest filter, limits the run to the cases it picks.
function(orv_test_runs name suffix environment)
    set(filter "*")
    if(ARGC GREATER 3)
        set(filter "${ARGV3}")
        list(APPEND environment "GTEST_FILTER=${filter}")
    endif()
    # The discovery hands its PROPERTIES on as one flat list, so a list value such as ENVIRONMENT
    # would keep only its first entry: a script read after the discovered cases sets it instead.
    string(MAKE_C_IDENTIFIER "${name}${suffix}_cases" list)
    gtest_discover_tests(${name}
        TEST_FILTER "${filter}"
        NO_PRETTY_VALUES
        TEST_SUFFIX "${suffix}"
        TEST_LIST ${list}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        PROPERTIES LABELS case
        DISCOVERY_TIMEOUT 60)
    # Programs on one X server take the focus from each other's windows: one at a time there.
    set(lock "")
    if(suffix STREQUAL ".x11")
        set(lock RESOURCE_LOCK x11display)
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}${suffix}_environment.cmake)
    file(WRITE ${script} "if(${list})\n"
        "  set_tests_properties(\${${list}} PROPERTIES ENVIRONMENT [==[${environment}]==] ${lock})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    math(EXPR last "${ORV_TEST_SHARDS} - 1")
    foreach(index RANGE ${last})
        set(test ${name}${suffix}.shard${index}of${ORV_TEST_SHARDS})
        add_test(NAME ${test} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        set_tests_properties(${test} PROPERTIES LABELS shard ${lock} ENVIRONMENT
            "${environment};GTEST_TOTAL_SHARDS=${ORV_TEST_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()

# orv_fuzz(<name> SOURCES ... LIBS ...): a libFuzzer target, built only in the clang fuzz build
# (scripts/fuzz.sh). Seeds, when present, are in tests/fuzz/<name>/corpus.
function(orv_fuzz name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    orv_apply_flags(${name})
    set_property(GLOBAL APPEND PROPERTY ORV_FUZZ_TARGETS ${name})
endfunction()

# Every sub-folder of `dir` that has a CMakeLists.txt (benchmarks, fuzz targets).
function(orv_add_subfolders dir)
    file(GLOB children LIST_DIRECTORIES true ${dir}/*)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# Precompiled headers: one shared set per kind of target, each compiled once by a small donor
# library and reused by every target of that kind. The kind follows what a target sees: the test
# framework, Qt Widgets, Qt Core, or the standard library only. The sets hold headers that most
# units of that kind include anyway; a target never relies on them (each file includes what it uses).
# Left out on purpose: <filesystem>, <QDir> and <QFile>, which bring std::quoted into every unit,
# where argument-dependent lookup would prefer it to a file's own helper of that name.
set(ORV_PCH_STD <algorithm> <array> <chrono> <cstddef> <cstdint> <cstdlib> <cstring>
    <functional> <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view>
    <utility> <vector>)
set(ORV_PCH_QT ${ORV_PCH_STD} <QByteArray> <QString> <QStringList> <QList> <QHash> <QObject>
    <QDateTime> <QTimer>)
set(ORV_PCH_WIDGETS ${ORV_PCH_QT} <QWidget> <QDialog> <QApplication> <QPushButton> <QLineEdit>
    <QLabel> <QBoxLayout> <QCheckBox> <QComboBox>)
set(ORV_PCH_TEST ${ORV_PCH_WIDGETS} <gtest/gtest.h>)

# Targets that `target` sees the headers of: itself, what it links, and their public dependencies.
function(orv_compile_closure out target)
    set(seen "")
    get_target_property(queue ${target} LINK_LIBRARIES)
    if(NOT queue)
        set(queue "")
    endif()
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${item}" OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
        if(more)
            list(APPEND queue ${more})
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(orv_pch_donor kind libs headers)
    set(source ${CMAKE_BINARY_DIR}/pch/orv_pch_${kind}.cpp)
    file(WRITE ${source} "namespace { [[maybe_unused]] int orv_pch_${kind}_unit; }\n")
    add_library(orv_pch_${kind} STATIC ${source})
    set_target_properties(orv_pch_${kind} PROPERTIES AUTOMOC OFF)
    target_link_libraries(orv_pch_${kind} PRIVATE ${libs})
    orv_apply_flags(orv_pch_${kind})
    target_precompile_headers(orv_pch_${kind} PRIVATE ${headers})
endfunction()

# Every executable of a folder under `root` (and its sub-folders).
function(orv_folder_programs out dir root)
    set(found "")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    string(FIND "${dir}/" "${root}/" at)
    if(at EQUAL 0)
        foreach(t ${targets})
            get_target_property(type ${t} TYPE)
            if(type STREQUAL "EXECUTABLE")
                list(APPEND found ${t})
            endif()
        endforeach()
    endif()
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(child ${children})
        orv_folder_programs(more ${child} ${root})
        list(APPEND found ${more})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists: precompiled headers for every target of ours,
# and `orv_programs`, the programs and the stand-in server that a local run needs (scripts/run.sh
# builds that target only; scripts/test.sh builds the rest into the same folder).
function(orv_finish_targets)
    orv_folder_programs(apps ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/apps)
    orv_folder_programs(tools ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tools)
    add_custom_target(orv_programs)
    if(apps OR tools)
        add_dependencies(orv_programs ${apps} ${tools})
    endif()
    # Benchmarks get the runtime folder the programs and tests set in their own main(), from one
    # object compiled once (an object, not an archive member, so that the linker keeps it although
    # nothing calls it).
    orv_folder_programs(benches ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
    if(benches)
        add_library(orv_bench_runtime OBJECT ${PROJECT_SOURCE_DIR}/bench/RuntimeFolder.cpp)
        set_target_properties(orv_bench_runtime PROPERTIES AUTOMOC OFF)
        target_link_libraries(orv_bench_runtime PRIVATE orv_platform)
        orv_apply_flags(orv_bench_runtime)
    endif()
    foreach(b ${benches})
        target_sources(${b} PRIVATE $<TARGET_OBJECTS:orv_bench_runtime>)
        # The helpers every benchmark shares.
        target_include_directories(${b} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
        # Optimised as the programs are, but with line tables only, as the tests: full debug
        # information is a third of a unit's compile time and no benchmark figure depends on it.
        target_compile_options(${b} PRIVATE -g1)
        target_link_libraries(${b} PRIVATE orv_platform)
    endforeach()

    if(NOT ORV_PCH)
        return()
    endif()
    get_property(targets GLOBAL PROPERTY ORV_OWN_TARGETS)
    orv_pch_donor(std "" "${ORV_PCH_STD}")
    orv_pch_donor(qt "Qt6::Core" "${ORV_PCH_QT}")
    orv_pch_donor(widgets "Qt6::Widgets" "${ORV_PCH_WIDGETS}")
    orv_pch_donor(test "Qt6::Widgets;GTest::gtest" "${ORV_PCH_TEST}")
    foreach(t ${targets})
        orv_compile_closure(seen ${t})
        if("GTest::gtest" IN_LIST seen)
            set(kind test)
        elseif("Qt6::Widgets" IN_LIST seen)
            set(kind widgets)
        elseif("Qt6::Core" IN_LIST seen)
            set(kind qt)
        else()
            set(kind std)
        endif()
        target_precompile_headers(${t} REUSE_FROM orv_pch_${kind})
    endforeach()
endfunction()

# Replays the corpus of the fuzz target `name` (tests/fuzz/<name>) in the ordinary test program
# `test`: the target's source is compiled in with its entry point renamed, and one test runs it on
# every corpus file, so no fuzzing compiler is needed to catch a regression.
function(orv_replay_fuzz test name)
    set(dir ${PROJECT_SOURCE_DIR}/tests/fuzz/${name})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/make_corpus\\.cpp$")
    if(NOT sources)
        message(FATAL_ERROR "orv_replay_fuzz: no fuzz target in ${dir}")
    endif()
    set(entry orvFuzzEntry_${name})
    set(replay ${CMAKE_CURRENT_BINARY_DIR}/${test}_replay_${name}.cpp)
    file(CONFIGURE OUTPUT ${replay} CONTENT
"#include \"CorpusReplay.h\"
#include <gtest/gtest.h>
extern \"C\" int ${entry}(const std::uint8_t* data, std::size_t size);
TEST(FuzzCorpus, ${name}) { orv::test::replayCorpus(\"${name}\", &${entry}); }
")
    target_sources(${test} PRIVATE ${sources} ${replay})
    set_source_files_properties(${sources} PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=${entry})
endfunction()
