# The crash-reporting library: its Linux client built from the pinned source
# package (scripts/breakpad.sh fetches and checks it once into a cache), and
# the package's reference tools for tests that read dumps.
set(ZUMOVA_BREAKPAD_PACKAGE "" CACHE PATH "Unpacked minidump package (empty: fetch into the cache)")
if(NOT ZUMOVA_BREAKPAD_PACKAGE OR NOT EXISTS "${ZUMOVA_BREAKPAD_PACKAGE}/deps/breakpad/src")
  execute_process(
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/breakpad.sh
    OUTPUT_VARIABLE _bp_package OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _bp_result)
  if(NOT _bp_result EQUAL 0)
    message(FATAL_ERROR "Could not fetch the crash-reporting library (scripts/breakpad.sh; its messages above)")
  endif()
  set(ZUMOVA_BREAKPAD_PACKAGE "${_bp_package}" CACHE PATH "Unpacked minidump package (empty: fetch into the cache)" FORCE)
endif()

set(BREAKPAD_SRC "${ZUMOVA_BREAKPAD_PACKAGE}/deps/breakpad/src")
set(MINIDUMP_STACKWALK "${ZUMOVA_BREAKPAD_PACKAGE}/bin/linux-x64/minidump_stackwalk")
set(MINIDUMP_DUMP "${ZUMOVA_BREAKPAD_PACKAGE}/bin/linux-x64/minidump_dump")
set(BREAKPAD_DUMP_SYMS "${ZUMOVA_BREAKPAD_PACKAGE}/bin/linux-x64/dump_syms")

add_library(breakpad_client STATIC
  ${BREAKPAD_SRC}/client/linux/crash_generation/crash_generation_client.cc
  ${BREAKPAD_SRC}/client/linux/crash_generation/crash_generation_server.cc
  ${BREAKPAD_SRC}/client/linux/dump_writer_common/thread_info.cc
  ${BREAKPAD_SRC}/client/linux/dump_writer_common/ucontext_reader.cc
  ${BREAKPAD_SRC}/client/linux/handler/exception_handler.cc
  ${BREAKPAD_SRC}/client/linux/handler/minidump_descriptor.cc
  ${BREAKPAD_SRC}/client/linux/log/log.cc
  ${BREAKPAD_SRC}/client/linux/microdump_writer/microdump_writer.cc
  ${BREAKPAD_SRC}/client/linux/minidump_writer/linux_core_dumper.cc
  ${BREAKPAD_SRC}/client/linux/minidump_writer/linux_dumper.cc
  ${BREAKPAD_SRC}/client/linux/minidump_writer/linux_ptrace_dumper.cc
  ${BREAKPAD_SRC}/client/linux/minidump_writer/minidump_writer.cc
  ${BREAKPAD_SRC}/client/linux/minidump_writer/pe_file.cc
  ${BREAKPAD_SRC}/client/minidump_file_writer.cc
  ${BREAKPAD_SRC}/common/convert_UTF.cc
  ${BREAKPAD_SRC}/common/md5.cc
  ${BREAKPAD_SRC}/common/string_conversion.cc
  ${BREAKPAD_SRC}/common/linux/elf_core_dump.cc
  ${BREAKPAD_SRC}/common/linux/elfutils.cc
  ${BREAKPAD_SRC}/common/linux/file_id.cc
  ${BREAKPAD_SRC}/common/linux/guid_creator.cc
  ${BREAKPAD_SRC}/common/linux/linux_libc_support.cc
  ${BREAKPAD_SRC}/common/linux/memory_mapped_file.cc
  ${BREAKPAD_SRC}/common/linux/safe_readlink.cc)
# Third-party code: its own warnings are not ours to fix, and the sanitizers
# must stay out of a signal handler that runs on a compromised process.
target_include_directories(breakpad_client SYSTEM PUBLIC ${BREAKPAD_SRC})
target_compile_options(breakpad_client PRIVATE -w -Wno-error -fno-sanitize=all)
# glibc has getcontext; the package's assembly stand-in is for C libraries without it.
target_compile_definitions(breakpad_client PRIVATE HAVE_GETCONTEXT=1)
target_link_libraries(breakpad_client PUBLIC Threads::Threads)
