# libcmark-gfm as the oracle of the Markdown differential test: linked
# statically into the fuzz target fuzz_markdown_diff and the seeded test
# markdown_diff_seeded only, never into tavok-kit. Sets
# TAVOK_MARKDOWN_ORACLE when the Debian packages libcmark-gfm-dev and
# libcmark-gfm-extensions-dev are there.
if(NOT TARGET markdown_oracle)
  find_library(CMARK_GFM_STATIC NAMES libcmark-gfm.a)
  find_library(CMARK_GFM_EXTENSIONS_STATIC NAMES libcmark-gfm-extensions.a)
  find_path(CMARK_GFM_INCLUDE NAMES cmark-gfm-core-extensions.h)
  if(CMARK_GFM_STATIC AND CMARK_GFM_EXTENSIONS_STATIC AND CMARK_GFM_INCLUDE)
    add_library(markdown_oracle STATIC ${CMAKE_SOURCE_DIR}/fuzz/markdown_diff.cpp
                                       ${CMAKE_SOURCE_DIR}/fuzz/markdown_masks.cpp
                                       ${CMAKE_SOURCE_DIR}/fuzz/markdown_docgen.cpp)
    target_include_directories(markdown_oracle PUBLIC ${CMAKE_SOURCE_DIR}/fuzz ${CMARK_GFM_INCLUDE})
    target_link_libraries(markdown_oracle PUBLIC tavok ${CMARK_GFM_EXTENSIONS_STATIC}
                                                 ${CMARK_GFM_STATIC})
  endif()
endif()
if(TARGET markdown_oracle)
  set(TAVOK_MARKDOWN_ORACLE ON)
else()
  set(TAVOK_MARKDOWN_ORACLE OFF)
endif()
