# Builds a file into a target as a pair of symbols, <symbol> and <symbol>_end,
# through the assembler's .incbin: no generated C array, no size limit.
function(tolva_embed target symbol file)
  if(WIN32)
    set(section ".section .rdata,\"dr\"")
  else()
    set(section ".section .rodata")
  endif()
  # Per target: two targets may embed different files under one symbol.
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed/${target}/${symbol}.s)
  file(CONFIGURE OUTPUT ${asm} CONTENT
"${section}
.balign 16
.global ${symbol}
${symbol}:
.incbin \"${file}\"
.global ${symbol}_end
${symbol}_end:
.byte 0
")
  if(NOT WIN32)
    file(APPEND ${asm} ".section .note.GNU-stack,\"\",@progbits\n")
  endif()
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${asm})
endfunction()
