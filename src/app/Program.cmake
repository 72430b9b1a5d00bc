# The veltrane executable, its resources and its installation. Included from the top level
# once every window library is defined.
add_library(veltrane_startup STATIC ${CMAKE_CURRENT_LIST_DIR}/Startup.cpp ${CMAKE_SOURCE_DIR}/data/veltrane.qrc)
set_target_properties(veltrane_startup PROPERTIES AUTORCC ON)
target_link_libraries(veltrane_startup PUBLIC veltrane_keywords_ui veltrane_deeplink_ui veltrane_ui)

add_executable(veltrane ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp)
set_target_properties(veltrane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/app)
target_compile_definitions(veltrane PRIVATE VELTRANE_VERSION="${PROJECT_VERSION}")
target_link_libraries(veltrane PRIVATE veltrane_startup)

include(GNUInstallDirs)
install(TARGETS veltrane veltrane-standin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/veltrane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/veltrane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_CONTACT "Veltrane developers <dev@veltrane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keyword ranking and deep link analysis for the desktop")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
include(CPack)
