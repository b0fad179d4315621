/*
 * Fills a settings pane from the stored options and writes back what the user picks. The
 * constructor does all the reading: checkboxes and the port-helper popup come from the pane's
 * binder, while the theme and font size popups are filled here and report picks to their own
 * handlers. Each handler turns the picked row into text and passes it to the base class for
 * storing. The theme handler also asks for a write at once and then tells the themed views.
 */
#include "documents/ui/UlvoGeneralSettingsController.h"

#include "editor/EditorThemes.h"
#include "graph/Notifications.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace ulvo {

UlvoGeneralSettingsController::UlvoGeneralSettingsController(GlobalSettings settings, QString path,
                                                             QWidget *parent)
    : SettingsPane(std::move(settings), std::move(path), parent)
{
    setObjectName(QString::fromLatin1(identifier));
    setWindowTitle(title());
    using namespace globaloptions;
    UIPropertyHelper *binder = settingsBinder();
    const std::shared_ptr<OptionHolder> &options = this->settings().options();

    // A position outside the four corners reads as the last one, as the canvas reads it; a
    // missing or unreadable one reads as 0.
    m_portHelper =
        binder->choice(kHelperPosition, QStringLiteral("portHelperPosition"),
                       QStringList{QStringLiteral("Top left"), QStringLiteral("Top right"),
                                   QStringLiteral("Bottom left"), QStringLiteral("Bottom right")},
                       3);

    m_theme = new QComboBox;
    m_theme->setObjectName(QStringLiteral("editorTheme"));
    m_theme->addItem(automaticThemeTitle());
    for (const EditorTheme &theme : editorThemes())
        m_theme->addItem(theme.themeName());
    // A stored name no theme has shows the automatic item and stays stored until a pick.
    const int storedTheme =
        m_theme->findText(options->stringValue(kEditorTheme).value_or(QString()),
                          Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText() gives -1 when nothing matches, which would leave the popup blank; the lower bound
    // turns it into 0, the automatic item.
    m_theme->setCurrentIndex(std::max(storedTheme, 0));
    // activated fires for the user's picks and not for setCurrentIndex(), so filling the popup
    // stores nothing.
    connect(m_theme, &QComboBox::activated, this,
            &UlvoGeneralSettingsController::selectEditorTheme);

    m_fontSize = new QComboBox;
    m_fontSize->setObjectName(QStringLiteral("fontSize"));
    for (FontSizeOption option : allFontSizeOptions())
        m_fontSize->addItem(fontSizeOptionText(option));
    // The rows and this text both come from fontSizeOptionText(), so they match exactly. A text
    // without a row would leave the current row as it is.
    m_fontSize->setCurrentText(fontSizeOptionText(this->settings().fontSize()));
    connect(m_fontSize, &QComboBox::activated, this,
            &UlvoGeneralSettingsController::selectFontSize);

    OptionGrid *canvas = addGrid();
    canvas->addRow(QStringLiteral("Canvas:"),
                   binder->checkbox(kSnapToGrid, QStringLiteral("Snap to grid")));
    canvas->addRow(QString(), binder->checkbox(kDrawsGrid, QStringLiteral("Draw grid")));
    canvas->addRow(QStringLiteral("Port-helper position:"), m_portHelper);

    stack()->addSpacing(10);
    stack()->addWidget(makeSectionTitle(QStringLiteral("Look & Feel")));

    OptionGrid *look = addGrid();
    // The themes colour the code editors only; the window follows the desktop.
    look->addRow(QStringLiteral("Editor theme:"), m_theme);
    look->addRow(QStringLiteral("Font size:"), m_fontSize);
    stack()->addSpacing(20);
    OptionGrid *output = addGrid();
    output->addRow(QStringLiteral("Output:"),
                   binder->checkbox(kGlobalCopySelectAllActiveBlock,
                                    QStringLiteral("Ctrl+A selects current block")));

    stack()->addSpacing(20);
    stack()->addWidget(
        binder->checkbox(kOpenDeferredWindowsInSeparateWindow,
                         QStringLiteral("Browsers and websockets open in a detached window")));
}

// The theme is stored by the text its row shows, so a renamed theme no longer matches an older
// stored name. Picking the first row stores the automatic title itself, which the constructor
// finds again at row 0; a negative index is treated the same way.
void UlvoGeneralSettingsController::selectEditorTheme(int index)
{
    const QString name = index >= 0 ? m_theme->itemText(index) : automaticThemeTitle();
    // When store() returns false, nothing is written and no view is told.
    if (!store(globaloptions::kEditorTheme, name))
        return;
    writeNow();
    // Themed views follow appearance changes; a new theme is one for them.
    emit Notifications::shared().interfaceThemeChanged();
}

// A negative index stores the medium size.
void UlvoGeneralSettingsController::selectFontSize(int index)
{
    storeText(globaloptions::kFontSize, index >= 0 ? m_fontSize->itemText(index)
                                                   : fontSizeOptionText(FontSizeOption::medium));
}

} // namespace ulvo
