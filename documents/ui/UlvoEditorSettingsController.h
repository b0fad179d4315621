#pragma once

#include "documents/ui/SettingsPane.h"

class QLabel;
class QLineEdit;

namespace ulvo {

class OptionHolderButton;

// The Editor pane: the document editor's extra languages and maximised start, bracket matching,
// and indentation. The space width shows only while indenting with spaces, and takes a whole
// number from 0 to 10; a keystroke that would leave that range is refused with a note.
class UlvoEditorSettingsController : public SettingsPane
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "editor";
    static constexpr const char *iconName = "editor-tab";
    static constexpr int maxIndentSize = 10;
    static QString title() { return QStringLiteral("Editor"); }

    explicit UlvoEditorSettingsController(GlobalSettings settings = GlobalSettings::shared(),
                                          QString path = GlobalSettings::fileLocation(),
                                          QWidget *parent = nullptr);

    QLineEdit *spaceWidthField() const { return m_spaceWidth; }
    QLabel *spaceWidthNote() const { return m_spaceWidthNote; }

private:
    QLineEdit *m_spaceWidth = nullptr;
    QLabel *m_spaceWidthNote = nullptr;
};

} // namespace ulvo
