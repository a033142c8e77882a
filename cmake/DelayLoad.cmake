# Delay-loaded Windows DLLs. A DLL the executable imports directly is loaded
# by name before main runs, from the executable's own folder first: an
# installer in Downloads would pick up a DLL planted beside it. Only DLLs on
# Windows' KnownDLLs list are imported directly; every other DLL goes through
# a delay-import library made here from mingw-w64's import library, so it is
# loaded at its first call, after main has restricted the search to System32.
#
# tolva_delay_load(<name>) gives the imported target tolva_delayed_<name>.
function(tolva_delay_load name)
  set(import_library /usr/${TOLVA_MINGW_TRIPLE}/lib/lib${name}.a)
  execute_process(COMMAND ${TOLVA_MINGW_TRIPLE}-dlltool --identify ${import_library}
                  OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${TOLVA_MINGW_TRIPLE}-nm -g --defined-only ${import_library}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "__imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE "^__imp_" "")
  # Interface ids are data, which can't be delay-loaded; uuid.lib defines them.
  list(FILTER imports EXCLUDE REGEX "^(IID|LIBID|CLSID)_")
  tolva_delay_load_exports(${name} ${dll} ${imports})
endfunction()

# For a DLL mingw-w64 has no import library for: tolva_delay_load_exports(
# <name> <dll file name> <function>...) names the functions the program calls.
# Only functions every supported system exports belong here; a call to a
# missing one ends the program.
function(tolva_delay_load_exports name dll)
  set(imports ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${out})
  list(REMOVE_DUPLICATES imports)
  list(SORT imports)
  list(JOIN imports "\n  " exports)
  file(CONFIGURE OUTPUT ${out}/${name}.def CONTENT "LIBRARY \"${dll}\"\nEXPORTS\n  ${exports}\n")
  set(library ${out}/lib${name}-delayed.a)
  if(NOT EXISTS ${library} OR ${out}/${name}.def IS_NEWER_THAN ${library})
    execute_process(COMMAND ${TOLVA_MINGW_TRIPLE}-dlltool --input-def ${out}/${name}.def --dllname ${dll}
                            --output-delaylib ${library}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(tolva_delayed_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(tolva_delayed_${name} PROPERTIES IMPORTED_LOCATION ${library})
endfunction()
