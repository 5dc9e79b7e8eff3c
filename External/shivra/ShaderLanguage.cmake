# The shader-language scanner and parser, generated into the build tree and compiled into the
# engine. Generated code is not ours to tidy, so its warnings are silenced for those files only.
find_package(FLEX 2.6 REQUIRED)
find_package(BISON 3.8 REQUIRED)

set(QUARN_SHADERLANG_DIR ${CMAKE_BINARY_DIR}/generated/shaderlang)
file(MAKE_DIRECTORY ${QUARN_SHADERLANG_DIR})

BISON_TARGET(QuarnShaderParser ${CMAKE_SOURCE_DIR}/External/shivra/Library/ShaderParser.y
  ${QUARN_SHADERLANG_DIR}/ShaderParser.cpp
  DEFINES_FILE ${QUARN_SHADERLANG_DIR}/ShaderParser.hpp
  COMPILE_FLAGS "-Wall -Werror")
FLEX_TARGET(QuarnShaderLexer ${CMAKE_SOURCE_DIR}/External/shivra/Library/ShaderLexer.l
  ${QUARN_SHADERLANG_DIR}/ShaderLexer.cpp)
ADD_FLEX_BISON_DEPENDENCY(QuarnShaderLexer QuarnShaderParser)

target_sources(QuarnRuntime PRIVATE ${BISON_QuarnShaderParser_OUTPUTS} ${FLEX_QuarnShaderLexer_OUTPUTS})
target_include_directories(QuarnRuntime PUBLIC ${QUARN_SHADERLANG_DIR})
set_source_files_properties(${BISON_QuarnShaderParser_OUTPUTS} ${FLEX_QuarnShaderLexer_OUTPUTS}
  PROPERTIES COMPILE_OPTIONS "-w")
