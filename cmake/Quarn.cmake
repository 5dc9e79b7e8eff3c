include(GoogleTest)

# Precompiled headers, in jumbo builds (./test's): every batch and every source compiled on its own
# parsed the same standard, test-framework and engine headers again, about a third of a test batch's
# compile time. Outside jumbo builds a source's forced include of its build paths (see
# quarn_move_paths_to_link_time) would come first and keep gcc from taking the header.
# The engine's own: the standard headers its sources include most and the log macros' header, which
# needs nothing else. No wider engine headers: the sources compiled on their own are so because their
# file-local names meet names of other files, which those headers would declare.
set(QUARN_PCH_ENGINE <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory>
  <string> <vector> ${CMAKE_SOURCE_DIR}/Runtime/Utilities/LogAssert.h)
# The test binaries' and the benchmarks': the standard headers their sources include most and the
# framework. The engine's headers are left out: a test source sees only what it includes.
set(QUARN_PCH_TESTS_STANDARD <algorithm> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <set> <sstream> <string> <thread> <vector>)

# The test binaries' own sources are optimised less than the code they test: gcc spent most of a test
# batch's compile time optimising the expanded assertion macros at -O2, code that runs once per case.
# The engine, the kits, the tools and the benchmarks keep the build's level, so what the tests
# exercise is the code the player runs. Only for the optimised build types: the sanitized builds
# set their own level for everything. Not -O0 in the address-sanitized build either: it halves its test
# batches' compile time, but the linker keeps the first copy of an inline function or template it
# meets, which is the test objects', so the libraries the tests drive ran their header code
# unoptimised too (the content builder's tests took twice as long, one shard near the per-test time limit).
set(QUARN_TEST_COMPILE_OPTIONS)
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  set(QUARN_TEST_COMPILE_OPTIONS -O1)
endif()

# quarn_shared_pch(<target> <donor> LIBS <libraries...> HEADERS <headers...> [OPTIONS <options...>]): <target> uses
# <donor>'s precompiled headers; the donor, an object library of one empty source compiled with the
# libraries' definitions (the framework's settle what its headers declare), is made on the first
# call. Every test binary (or benchmark) then shares one compiled header, which needs the same
# compile options: the project-wide ones and OPTIONS, which every user must add as well.
function(quarn_shared_pch target donor)
  if(NOT QUARN_JUMBO)
    return()
  endif()
  if(NOT TARGET ${donor})
    cmake_parse_arguments(PCH "" "" "LIBS;HEADERS;OPTIONS" ${ARGN})
    set(empty ${CMAKE_BINARY_DIR}/pch/${donor}.cpp)
    file(CONFIGURE OUTPUT ${empty} CONTENT "// The precompiled headers' own object: nothing.\n")
    add_library(${donor} OBJECT ${empty})
    target_include_directories(${donor} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${donor} PRIVATE ${PCH_LIBS})
    target_compile_options(${donor} PRIVATE ${PCH_OPTIONS})
    target_precompile_headers(${donor} PRIVATE ${PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# quarn_test_dir(<dir> LABEL <label> [SHARDS <n>] [LIBS ...] [GROUP <name>])
# One test binary per folder of Tests/: every *.cpp in it, linked with the engine and GoogleTest.
# SHARDS splits a long binary into n test entries (GoogleTest's own sharding), so its parts run side
# by side and each stays within the per-test time limit on a slow machine.
# GROUP puts the folder's cases into the binary Test<name>, shared with the other folders of that
# group (same label, no SHARDS or LIBS): each executable links the whole engine, a few seconds of
# every build for a folder whose cases run in a fraction of that. A jumbo build still compiles each
# folder as one batch of its own, so file-local names only need to differ within a folder.
# Labels: unit (plain native), gl (needs EGL), script (embedded runtime), e2e (runs the player).
# The sanitized build has the unit, script and e2e folders and the gl folders of
# QUARN_ASAN_GL_TEST_DIRS; its gl binaries keep the driver loaded (see Tests/Support/GLDriver) and
# suppress only the driver's and the script runtime's own allocations.
function(quarn_test_dir dir)
  cmake_parse_arguments(QT "" "LABEL;SHARDS;GROUP" "LIBS" ${ARGN})
  if(NOT QT_LABEL)
    set(QT_LABEL unit)
  endif()
  get_filename_component(name ${dir} NAME)
  if(QUARN_TSAN AND NOT name IN_LIST QUARN_TSAN_TEST_DIRS)
    return()
  endif()
  if(QUARN_SANITIZE AND QT_LABEL STREQUAL "gl" AND NOT name IN_LIST QUARN_ASAN_GL_TEST_DIRS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target Test${name})
  if(QT_GROUP)
    set(target Test${QT_GROUP})
    if(QUARN_JUMBO)
      set_source_files_properties(${sources} PROPERTIES UNITY_GROUP ${name})
    endif()
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${sources})
      return()
    endif()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${QUARN_ENGINE} GTest::gtest GTest::gmock GTest::gtest_main ${QT_LIBS})
  if(TARGET QuarnTestSupport)
    target_link_libraries(${target} PRIVATE QuarnTestSupport)
  endif()
  target_compile_definitions(${target} PRIVATE QUARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUARN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_compile_options(${target} PRIVATE ${QUARN_TEST_COMPILE_OPTIONS})
  quarn_shared_pch(${target} QuarnTestHeaders LIBS GTest::gtest GTest::gmock
    HEADERS <gtest/gtest.h> ${QUARN_PCH_TESTS_STANDARD} OPTIONS ${QUARN_TEST_COMPILE_OPTIONS})
  if(QUARN_JUMBO)
    # A test binary is one batch, not batches of the engine's size: its sources share the framework,
    # the standard library's and the JSON library's templates and the folder's helper headers, whose
    # instantiations and code every batch made again (the end-to-end binary's 43 batched sources, in
    # CPU-s: 143 in four batches against 78 in one and a lone source, 263 against 202 sanitized).
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
    if(QT_GROUP)
      set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    endif()
    # Test sources whose file-local names meet another one's in a batch compile on their own.
    foreach(alone Animation/AnimationCurveTests.cpp GUI/GUIEventManagerTests.cpp GfxDeviceGLES/TextureUploadTests.cpp
                  Physics/MeshColliderTests.cpp BundleBuilder/SceneSourceTests.cpp EndToEnd/RenderingRunTests.cpp)
      set_source_files_properties(${CMAKE_SOURCE_DIR}/Tests/${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  set(env)
  # The end-to-end tests' players inherit the test's environment, so they get the same list.
  if(QUARN_SANITIZE AND QT_LABEL MATCHES "^(script|e2e)$")
    set(env ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan-script-runtime.supp")
  elseif(QUARN_SANITIZE AND QT_LABEL STREQUAL "gl")
    # The driver stays loaded for the whole process, so its own allocations carry its name.
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/Tests/Support/GLDriver/KeepDriverLoaded.cpp)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/Tests/Support/GLDriver/KeepDriverLoaded.cpp
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    # A GL binary may start the script runtime too (reflection probes run scripts): the leak checker
    # reads one list, so it gets both, which name only the driver's and the runtime's libraries.
    set(supp ${CMAKE_BINARY_DIR}/lsan-gl-and-script-runtime.supp)
    file(READ ${CMAKE_SOURCE_DIR}/scripts/lsan-gl-driver.supp driverList)
    file(READ ${CMAKE_SOURCE_DIR}/scripts/lsan-script-runtime.supp runtimeList)
    file(CONFIGURE OUTPUT ${supp} CONTENT "${driverList}${runtimeList}" @ONLY)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/scripts/lsan-gl-driver.supp ${CMAKE_SOURCE_DIR}/scripts/lsan-script-runtime.supp)
    # The leak checker's own record of the driver's dynamically allocated thread-local blocks
    # guesses a block's bounds from the 16 bytes before it whenever the block happens to start 16
    # bytes into a page, and at exit scans what it guessed (seen: 0xe9b-0x1800001f9d, the checker
    # crashing after every case passed, a run in a few hundred). Without the record those blocks
    # are heap blocks like any other, and what only they hold is named by the driver's suppressions.
    set(env ENVIRONMENT "LSAN_OPTIONS=suppressions=${supp}:intercept_tls_get_addr=0")
  endif()
  if(QT_LABEL MATCHES "^(unit|script|gl)$")
    # One process for the whole binary: starting a process costs more than most cases take (a
    # sanitized one spends over a second starting and leak-checking; a regular one a few tenths,
    # several times a whole binary's run). Each binary writes its cases' results beside it, which
    # ./test counts; end-to-end cases keep a process each (they start players anyway).
    if(QT_SHARDS GREATER 1)
      math(EXPR last "${QT_SHARDS} - 1")
      foreach(shard RANGE ${last})
        add_test(NAME ${target}.${shard} COMMAND ${target}
          --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${target}.${shard}.xml WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
        set(shardEnv "GTEST_TOTAL_SHARDS=${QT_SHARDS};GTEST_SHARD_INDEX=${shard}")
        if(env)
          list(GET env 1 lsan)
          list(APPEND shardEnv "${lsan}")
        endif()
        set_tests_properties(${target}.${shard} PROPERTIES LABELS ${QT_LABEL} ENVIRONMENT "${shardEnv}")
      endforeach()
    else()
      add_test(NAME ${target} COMMAND ${target} --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${target}.xml
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(${target} PROPERTIES LABELS ${QT_LABEL} ${env})
    endif()
  else()
    gtest_discover_tests(${target} PROPERTIES LABELS ${QT_LABEL} ${env} DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endfunction()

# quarn_fuzz_target(<name> <source> [LIBS ...])
# A libFuzzer target, built only in the clang sanitized build, run briefly on its corpus by ctest.
# Every target lives in one executable, FuzzTargets (one whole-engine link instead of one per
# target): its source's LLVMFuzzerTestOneInput is renamed to an entry of the executable's table,
# and `FuzzTargets --target=<name> [libFuzzer arguments]` runs that entry alone. Each target keeps
# a test of its own (fuzz.<name>) with its corpus, dictionary and seeds. quarn_fuzz_targets_done()
# links the executable once every target is added.
function(quarn_fuzz_target name source)
  if(NOT QUARN_FUZZ)
    return()
  endif()
  cmake_parse_arguments(QF "" "" "LIBS" ${ARGN})
  if(NOT TARGET FuzzTargets)
    add_executable(FuzzTargets ${CMAKE_SOURCE_DIR}/Tests/Fuzz/Driver/FuzzTargetTable.cpp)
    target_link_libraries(FuzzTargets PRIVATE ${QUARN_ENGINE})
    target_compile_options(FuzzTargets PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(FuzzTargets PRIVATE -fsanitize=fuzzer)
    # The targets' file-local helpers share names (Take, Host, ...): each source compiles alone.
    set_target_properties(FuzzTargets PROPERTIES UNITY_BUILD OFF)
    target_include_directories(FuzzTargets PRIVATE ${CMAKE_BINARY_DIR}/fuzz)
    # The targets are compiled as the engine is (its coverage instrumentation too), so they take
    # its precompiled headers.
    get_target_property(enginePch QuarnRuntime PRECOMPILE_HEADERS)
    if(enginePch)
      target_precompile_headers(FuzzTargets REUSE_FROM QuarnRuntime)
    endif()
  endif()
  target_sources(FuzzTargets PRIVATE ${source})
  if(QF_LIBS)
    target_link_libraries(FuzzTargets PRIVATE ${QF_LIBS})
  endif()
  string(MAKE_C_IDENTIFIER "QuarnFuzzTarget_${name}" entry)
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=${entry})
  set_property(GLOBAL APPEND PROPERTY QUARN_FUZZ_TARGET_NAMES ${name})
  get_filename_component(srcdir ${source} DIRECTORY)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(workdir ${CMAKE_BINARY_DIR}/fuzz/${name})
  file(MAKE_DIRECTORY ${workdir})
  set(args --target=${name} -runs=20000 -max_total_time=20 -rss_limit_mb=2048 ${workdir})
  if(EXISTS ${corpus})
    list(APPEND args ${corpus})
  endif()
  # Optional keyword dictionary next to the source, and read-only seed folders named by the caller.
  if(EXISTS ${srcdir}/${name}.dict)
    list(INSERT args 1 -dict=${srcdir}/${name}.dict)
  endif()
  if(DEFINED QUARN_FUZZ_SEEDS_${name})
    list(APPEND args ${QUARN_FUZZ_SEEDS_${name}})
  endif()
  add_test(NAME fuzz.${name} COMMAND FuzzTargets ${args})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
endfunction()

# quarn_fuzz_targets_done(): writes FuzzTargets' table of entries, one per quarn_fuzz_target.
function(quarn_fuzz_targets_done)
  if(NOT TARGET FuzzTargets)
    return()
  endif()
  get_property(names GLOBAL PROPERTY QUARN_FUZZ_TARGET_NAMES)
  set(declarations "")
  set(entries "")
  foreach(name ${names})
    string(MAKE_C_IDENTIFIER "QuarnFuzzTarget_${name}" entry)
    string(APPEND declarations "extern \"C\" int ${entry}(const uint8_t* data, size_t size);\n")
    string(APPEND entries "    {\"${name}\", &${entry}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/fuzz/FuzzTargetTable.inc
    CONTENT "${declarations}\nconst FuzzTargetEntry kFuzzTargets[] = {\n${entries}};\n" @ONLY)
endfunction()

# Gives `to` the include folders, definitions, options and libraries `from` has when this is
# called: the part of a library compiled apart from it is compiled as its own sources are.
function(quarn_copy_build_settings from to)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES)
    get_target_property(values ${from} ${property})
    if(values)
      set_property(TARGET ${to} PROPERTY ${property} "${values}")
    endif()
  endforeach()
endfunction()

# quarn_fuzz_instrument(<library>)
# In a build with fuzz targets, the library's own sources carry the fuzzer's coverage
# instrumentation, and the fuzz targets link the library itself. Only code a fuzz input steers is
# instrumented (QUARN_FUZZ_REACHED: the engine and the kits compile the rest apart, in a library
# of their own linked after theirs), so the callbacks other sanitized tests and players run through
# are few, and outside a fuzzer they are the sanitizer runtime's empty defaults. A separate
# instrumented copy for the fuzz targets alone compiled every reached source twice.
# Call it after any quarn_copy_build_settings from the library: the left-out part stays plain.
function(quarn_fuzz_instrument target)
  if(QUARN_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# quarn_benchmark(<name> <sources...>): built everywhere, never run by ctest.
function(quarn_benchmark name)
  if(QUARN_SANITIZE OR QUARN_TSAN)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${QUARN_ENGINE} benchmark::benchmark benchmark::benchmark_main)
  # The game's console goes to a file or nowhere, so a benchmark prints only its results.
  if(NOT TARGET QuarnBenchmarkConsole)
    add_library(QuarnBenchmarkConsole OBJECT ${CMAKE_SOURCE_DIR}/Tests/Benchmarks/Support/QuietConsole.cpp)
  endif()
  target_link_libraries(${name} PRIVATE QuarnBenchmarkConsole)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  quarn_shared_pch(${name} QuarnBenchmarkHeaders LIBS benchmark::benchmark
    HEADERS <benchmark/benchmark.h> ${QUARN_PCH_TESTS_STANDARD})
endfunction()

# quarn_move_paths_to_link_time(<target>...)
# A compile definition holding an absolute folder of this clone ("-DQUARN_SOURCE_DIR=\"/home/..\"")
# puts the clone's location into every object of the target, so a clone in another folder never
# shares compiler-cache results with it. For each such definition (a quoted absolute path or a
# generator expression) this keeps the macro's name but turns it into a `const char[]` defined in
# one small generated source per target, declared by a forced-include header that holds no path.
# Code uses these macros as C strings (std::string(QUARN_X), path(QUARN_X) / "a"); pasting a
# literal onto one (QUARN_X "/bin") does not compile.
function(quarn_move_paths_to_link_time)
  foreach(target ${ARGN})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    set(kept)
    set(declarations "#pragma once\n")
    set(values)
    foreach(definition IN LISTS definitions)
      if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(\"/.*\"|\"\\$<.*>.*\")$")
        set(name ${CMAKE_MATCH_1})
        set(symbol quarn_path_${target}_${name})
        string(MAKE_C_IDENTIFIER ${symbol} symbol)
        string(APPEND declarations "extern \"C\" const char ${symbol}[];\n")
        string(APPEND values "extern \"C\" const char ${symbol}[] = ${CMAKE_MATCH_2};\n")
        list(APPEND kept ${name}=${symbol})
      else()
        list(APPEND kept "${definition}")
      endif()
    endforeach()
    if(NOT values)
      continue()
    endif()
    set(base ${CMAKE_BINARY_DIR}/build-paths/${target})
    file(CONFIGURE OUTPUT ${base}.h CONTENT "${declarations}" @ONLY)
    file(GENERATE OUTPUT ${base}.cpp CONTENT "${values}")
    set_source_files_properties(${base}.cpp PROPERTIES GENERATED TRUE)
    target_sources(${target} PRIVATE ${base}.cpp)
    set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${kept}")
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      target_compile_options(${target} PRIVATE "SHELL:-include ${base}.h")
      continue()
    endif()
    # gcc takes a precompiled header only before the first declaration, and a forced include on the
    # command line comes before it: a jumbo batch includes the declarations itself, after the
    # precompiled header; a source compiled on its own keeps the forced include and does without it.
    set_property(TARGET ${target} PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"${base}.h\"")
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${dir}/${source})
      endif()
      get_source_file_property(alone ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
      if(alone)
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -include ${base}.h)
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# quarn_all_targets(<var> <dir>): every build-system target defined in <dir> and below.
function(quarn_all_targets var dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    quarn_all_targets(sub_targets ${sub})
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()
