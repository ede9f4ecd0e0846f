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
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII
        QT_NO_CAST_FROM_BYTEARRAY)
endfunction()

# orv_library(<name> [DIR <dir>] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library from every .cpp/.h directly in DIR (default: this folder).
function(orv_library name)
    cmake_parse_arguments(ARG "" "DIR" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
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
endfunction()

# orv_test(<name> LIBS ...): one test program from every .cpp in this folder, each test case known to
# CTest. Tests run with the offscreen Qt platform.
function(orv_test name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_test_support GTest::gtest GTest::gmock)
    orv_apply_flags(${name})
    gtest_discover_tests(${name}
        NO_PRETTY_VALUES
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        DISCOVERY_TIMEOUT 60)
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
