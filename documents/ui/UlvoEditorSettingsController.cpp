/*
 * Lays out the editor preferences as check boxes followed by a formatting grid, all bound to the
 * settings store through the binder of the base pane. A changed check box is saved at once, while
 * the space width is registered as a typed field, so its file writes wait for a pause or the end
 * of the edit. The rest of the wiring keeps the width row and its refusal note in step with the
 * indentation check box.
 */
#include "documents/ui/UlvoEditorSettingsController.h"

#include "documents/ui/BoundedIntegerFormatter.h"
#include "panels/OptionGrid.h"
#include "panels/OptionHolderButton.h"
#include "panels/OptionTextField.h"
#include "panels/UIPropertyHelper.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ulvo {

UlvoEditorSettingsController::UlvoEditorSettingsController(GlobalSettings settings, QString path,
                                                           QWidget *parent)
    : SettingsPane(std::move(settings), std::move(path), parent)
{
    setObjectName(QString::fromLatin1(identifier));
    setWindowTitle(title());
    using namespace globaloptions;
    // Created on first use and already connected to the base pane's saving, so the controls made
    // from it need no save code here.
    UIPropertyHelper *binder = settingsBinder();

    stack()->addWidget(
        binder->checkbox(kEditorEnableAdditionalFormats,
                         QStringLiteral("Enable additional languages in document editor")));
    stack()->addWidget(binder->checkbox(
        kEditorAlwaysOpenMaximized, QStringLiteral("Document editor opens maximized by default")));
    stack()->addWidget(binder->checkbox(kEditorHighlightMatchingBraces,
                                        QStringLiteral("Highlight matching brackets and braces")));

    stack()->addSpacing(20);
    stack()->addWidget(makeSectionTitle(QStringLiteral("Formatting")));

    // No default: an emptied field stores the empty text, which editors read as 4.
    // A number field without a unit is the field itself.
    m_spaceWidth = qobject_cast<QLineEdit *>(binder->number(
        kIndentSize,
        {.validator =
             [](QObject *parent) { return new BoundedIntegerFormatter(0, maxIndentSize, parent); },
         .width = 40}));
    // The base pane takes the field's object name as its option key. If the two differed, each
    // keystroke would write the file at once.
    bindTypedField(m_spaceWidth);
    m_spaceWidthNote = makeRefusalNote(QStringLiteral("spaceWidthNote"));
    // Fires when the validator refuses input: with a limit of 10, typing 2 after 1 would give 12,
    // so the field keeps 1 and the note appears.
    connect(m_spaceWidth, &QLineEdit::inputRejected, m_spaceWidthNote, [this] {
        m_spaceWidthNote->setText(
            QStringLiteral("The space width is a whole number from 0 to %1.").arg(maxIndentSize));
        m_spaceWidthNote->show();
    });
    // An accepted keystroke clears the note; textEdited is not emitted for text set by code.
    connect(m_spaceWidth, &QLineEdit::textEdited, m_spaceWidthNote, &QLabel::hide);

    OptionGrid *grid = addGrid();
    OptionHolderButton *usesSpaces =
        binder->checkbox(kUsesSpaces, QStringLiteral("Indent with spaces"));
    grid->addRow(QStringLiteral("Indentation:"), usesSpaces);
    // Field and note share one cell, so hiding the row takes both away.
    const GridRow width =
        grid->addRow(QStringLiteral("Space width:"), withNote(m_spaceWidth, m_spaceWidthNote));
    grid->addRow(QString(),
                 binder->checkbox(kIndentWrappedLines, QStringLiteral("Indent wrapped lines")));

    UIPropertyHelper::governs(usesSpaces, {width}, OptionAction::hide);
    // A refusal belongs to the edit it refused; the row comes back without it.
    usesSpaces->toggleHandler = [this](OptionHolderButton *) { m_spaceWidthNote->hide(); };
    // Sets the row's first state from the stored value, before the user has toggled anything.
    width.setHidden(!usesSpaces->isChecked());
}

} // namespace ulvo
