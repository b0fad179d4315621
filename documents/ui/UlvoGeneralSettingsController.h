#pragma once

#include "documents/ui/SettingsPane.h"

class QComboBox;

namespace ulvo {

// The General pane: the canvas grid, the corner of the port help, the editor theme and text
// size, Select All in the output, and where Browser and WebSocket sessions open.
//
// The theme is announced as a change of appearance (Notifications::interfaceThemeChanged), which
// every themed view follows, rather than as a setting.
class UlvoGeneralSettingsController : public SettingsPane
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "general";
    static constexpr const char *iconName = "settings-tab";
    static QString title() { return QStringLiteral("General"); }
    // The theme popup's first item: no theme chosen, follow the desktop's appearance.
    static QString automaticThemeTitle() { return QStringLiteral("Auto (based on OS appearance)"); }

    explicit UlvoGeneralSettingsController(GlobalSettings settings = GlobalSettings::shared(),
                                           QString path = GlobalSettings::fileLocation(),
                                           QWidget *parent = nullptr);

    QComboBox *themePopUp() const { return m_theme; }
    QComboBox *fontSizePopUp() const { return m_fontSize; }
    QComboBox *portHelperPopUp() const { return m_portHelper; }

private:
    void selectEditorTheme(int index);
    void selectFontSize(int index);

    QComboBox *m_theme = nullptr;
    QComboBox *m_fontSize = nullptr;
    QComboBox *m_portHelper = nullptr;
};

} // namespace ulvo
