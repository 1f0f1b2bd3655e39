# The application's views and their C++ adapters, as the static QML module Tessivar.Ui,
# shared by the app and its Qt Quick tests.
find_package(Qt6 REQUIRED COMPONENTS Network)

set(TESSIVAR_UI_QML
    core/router/AppRoot.qml
    core/router/AppShell.qml
    core/router/NavigationBar.qml
    core/router/NavigationItem.qml
    core/router/NavigationRail.qml
    core/router/Router.qml
    core/security/LockGate.qml
    shared/widgets/AppTextField.qml
    shared/widgets/EmptyState.qml
    shared/widgets/FilledButton.qml
    shared/widgets/Icon.qml
    shared/widgets/SectionLabel.qml
    shared/widgets/SnackBar.qml
    shared/widgets/ToolIconButton.qml
    features/servers/presentation/AuthTypeToggle.qml
    features/servers/presentation/ColorPicker.qml
    features/servers/presentation/FormField.qml
    features/servers/presentation/LogoBadge.qml
    features/servers/presentation/SearchBar.qml
    features/servers/presentation/ServerCard.qml
    features/servers/presentation/ServerFormScreen.qml
    features/servers/presentation/ServersScreen.qml
    features/servers/presentation/StatusPill.qml
)
tessivar_alias_by_name(${TESSIVAR_UI_QML})
set_source_files_properties(core/router/Router.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)

qt_add_library(tessivar_ui STATIC)
qt_add_qml_module(tessivar_ui
    URI Tessivar.Ui
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/Tessivar/Ui
    QML_FILES ${TESSIVAR_UI_QML}
    SOURCES
        core/theme/app_palette.h
        core/theme/app_typography.h
        core/theme/app_theme.h
        core/theme/app_theme.cpp
        features/servers/presentation/servers_list_model.h
        features/servers/presentation/servers_list_model.cpp
        features/servers/presentation/server_form_model.h
        features/servers/presentation/server_form_model.cpp
)
# The generated type registration includes the headers by their bare names.
target_include_directories(tessivar_ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/theme
    ${CMAKE_CURRENT_SOURCE_DIR}/features/servers/presentation)
target_link_libraries(tessivar_ui PUBLIC tessivar_core Qt6::Gui Qt6::Qml Qt6::Quick
    Qt6::QuickControls2)

# Faces and icon fonts, embedded at build time: nothing is fetched at run time.
set(TESSIVAR_ICONS_VERSION 0.14.15)
set(TESSIVAR_ICONS_DIR ${CMAKE_BINARY_DIR}/npm-icons)
set(TESSIVAR_OUTLINED_ICONS
    ${TESSIVAR_ICONS_DIR}/node_modules/@material-design-icons/font/material-icons-outlined.woff2)
if(NOT EXISTS ${TESSIVAR_OUTLINED_ICONS})
    find_program(NPM_EXECUTABLE npm)
    if(NPM_EXECUTABLE)
        execute_process(
            COMMAND ${NPM_EXECUTABLE} install --no-audit --no-fund --no-save
                    --prefix ${TESSIVAR_ICONS_DIR}
                    @material-design-icons/font@${TESSIVAR_ICONS_VERSION}
            RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
    endif()
endif()
if(NOT EXISTS ${TESSIVAR_OUTLINED_ICONS})
    message(WARNING "Outlined icons unavailable (npm @material-design-icons/font): the filled "
                    "icons stand in for them")
    set(TESSIVAR_OUTLINED_ICONS /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
endif()
set(TESSIVAR_FONT_FILES
    /usr/share/fonts/opentype/inter/Inter-Regular.otf
    /usr/share/fonts/opentype/inter/Inter-Medium.otf
    /usr/share/fonts/opentype/inter/Inter-SemiBold.otf
    /usr/share/fonts/opentype/inter/Inter-Bold.otf
    /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf
    /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf
    /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf
    /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
)
tessivar_alias_by_name(${TESSIVAR_FONT_FILES})
set_source_files_properties(${TESSIVAR_OUTLINED_ICONS}
    PROPERTIES QT_RESOURCE_ALIAS material-icons-outlined.woff2)
qt_add_resources(tessivar_ui tessivar_fonts
    PREFIX /fonts
    FILES ${TESSIVAR_FONT_FILES} ${TESSIVAR_OUTLINED_ICONS})

# The app's root view imports Tessivar.Ui.
target_link_libraries(tessivar-ssh PRIVATE tessivar_uiplugin)
