/*
 * Shows a document's encoding, language, line ending and flags above an editor and reports the
 * user's choices as signals. The popups are filled from m_options at construction, and their item
 * positions are translated back to option values when one is chosen or read. The select methods go
 * the other way, showing a document's values without emitting a change. Flags are edited in a
 * popover, whose result is stored in m_options before it is announced. Colours come from the
 * editor theme and are applied again on theme, setting and desktop changes.
 */
#include "editor/ui/ManagedEditorToolbar.h"

#include "editor/EditorThemes.h"
#include "editor/ui/ManagedEditorFlagController.h"
#include "editor/ui/TruncatingLabel.h"
#include "graph/Notifications.h"
#include "platform/theme/DesktopAppearance.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"
#include "records/GlobalSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>

namespace ulvo {

namespace {

// A popup that asks for the width of its longest item but gives it up in a narrow pane, down to
// its arrow and a few characters; the chosen title is then shortened with an ellipsis instead of
// being cut.
class ShrinkingPopup : public QComboBox
{
public:
    explicit ShrinkingPopup(QWidget *parent) : QComboBox(parent)
    {
        setFrame(false);
        setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // Using a popup leaves the keyboard focus where it was, for example in the editor.
        setFocusPolicy(Qt::NoFocus);
    }

    // The width a layout may shrink the popup to: the style adds its frame and arrow to the room
    // for two letters and an ellipsis. The height stays that of a normal combo box, so only the
    // width gives way.
    QSize minimumSizeHint() const override
    {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QFontMetrics metrics = fontMetrics();
        const QSize contents(metrics.horizontalAdvance(QStringLiteral("Ab\u2026")),
                             metrics.height());
        return {style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this).width(),
                QComboBox::minimumSizeHint().height()};
    }

protected:
    // Draws the combo box in the usual two steps, frame then label, but with the title in the
    // option shortened in between. The item itself keeps its full text, which languageSelected
    // relies on when it compares titles.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        // The style draws the title one pixel in from each side of the field.
        option.currentText =
            fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

QComboBox *makePopup(QWidget *parent)
{
    return new ShrinkingPopup(parent);
}

// If the named image cannot be found, the button shows the first letter of its tip, so "Flags"
// becomes F and the button stays usable.
QToolButton *makeImageButton(const QString &image, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tip);
    const QImage picture = NamedImages::image(image);
    if (!picture.isNull())
        button->setIcon(QIcon(QPixmap::fromImage(picture)));
    else
        button->setText(tip.left(1));
    return button;
}

} // namespace

ManagedEditorToolbar::ManagedEditorToolbar(EditorToolbarOptions toolbarOptions, QWidget *parent)
    : QWidget(parent), m_options(std::move(toolbarOptions))
{
    setObjectName(QStringLiteral("ManagedEditorToolbar"));
    setAutoFillBackground(true);
    setFixedHeight(toolbarHeight);
    setupViews();
}

void ManagedEditorToolbar::setupViews()
{
    auto *heading = new TruncatingLabel(Qt::ElideRight, this);
    heading->setFont(Fonts::systemFont(14, Fonts::Weight::SemiBold));
    heading->setObjectName(QStringLiteral("title"));
    // Its whole title while there is room; shortened, never cut, in a narrow pane.
    heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    heading->setFullText(m_options.label);

    m_activeLanguages = m_options.activeLanguages();
    m_languageSelector = makePopup(this);
    m_languageSelector->setObjectName(QStringLiteral("languageSelector"));
    for (const DocumentLang language : std::as_const(m_activeLanguages)) {
        if (language == DocumentLang::Separator)
            m_languageSelector->insertSeparator(m_languageSelector->count());
        else
            m_languageSelector->addItem(title(language));
    }
    // With exactly one language there is nothing to choose, so the popup serves as a label. An
    // empty list is not that case and leaves it enabled.
    m_languageSelector->setEnabled(m_options.languages.size() != 1);

    m_encodingSelector = makePopup(this);
    m_encodingSelector->setObjectName(QStringLiteral("encodingSelector"));
    // Items are added in list order with nothing in between, so an item's index is also its index
    // in m_options.encodings. Encodings without an IANA name show their display name.
    for (const StringEncoding &encoding : std::as_const(m_options.encodings))
        m_encodingSelector->addItem(encoding.ianaName().value_or(encoding.displayName()));

    m_lineEndingSelector = makePopup(this);
    m_lineEndingSelector->setObjectName(QStringLiteral("lineEndingSelector"));
    // This heading takes index 0, so the endings start at 1. The methods that read or set this
    // popup shift by one for it and must change together with it.
    m_lineEndingSelector->addItem(QStringLiteral("Line endings"));
    // The heading cannot be picked from the list. The cast succeeds for the model a QComboBox has
    // by default; with another model the heading would just stay selectable.
    if (auto *model = qobject_cast<QStandardItemModel *>(m_lineEndingSelector->model()))
        model->item(0)->setEnabled(false);
    for (const DocumentLineEnding ending : std::as_const(m_options.lineEndings))
        m_lineEndingSelector->addItem(shortTitle(ending));

    m_flagButton = makeImageButton(QStringLiteral("gear"), QStringLiteral("Flags"), this);
    m_flagButton->setObjectName(QStringLiteral("flagButton"));
    m_flagButton->setFocusPolicy(Qt::NoFocus);

    m_expandButton =
        makeImageButton(QStringLiteral("expand-bottom-pane"), QStringLiteral("Expand"), this);
    m_expandButton->setObjectName(QStringLiteral("expandButton"));

    // Controls that are not wanted are hidden, not left out, so the select methods and applyTheme
    // can use the pointers without checking the options.
    m_encodingSelector->setVisible(m_options.has(EditorToolbarOption::encoding));
    m_languageSelector->setVisible(m_options.has(EditorToolbarOption::language));
    m_lineEndingSelector->setVisible(m_options.has(EditorToolbarOption::lineEnding));
    m_flagButton->setVisible(!m_options.enabledFlags.isEmpty());
    m_expandButton->setVisible(m_options.has(EditorToolbarOption::expand));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addStretch(1);
    layout->addWidget(m_encodingSelector);
    layout->addWidget(m_languageSelector);
    layout->addWidget(m_lineEndingSelector);
    layout->addWidget(m_flagButton);
    layout->addWidget(m_expandButton);

    // The activated signal comes from the user's choice and not from setCurrentIndex or
    // setCurrentText. Loading a document can therefore set the popups without the values coming
    // back as changes.
    connect(m_languageSelector, &QComboBox::activated, this,
            &ManagedEditorToolbar::languageSelected);
    connect(m_encodingSelector, &QComboBox::activated, this,
            &ManagedEditorToolbar::encodingSelected);
    connect(m_lineEndingSelector, &QComboBox::activated, this,
            &ManagedEditorToolbar::lineEndingSelected);
    connect(m_flagButton, &QToolButton::clicked, this, &ManagedEditorToolbar::flagMenu);
    connect(m_expandButton, &QToolButton::clicked, this, [this] {
        // The editor gives up the focus before its pane changes size.
        setFocus(Qt::OtherFocusReason);
        emit expandRequested();
    });
    // Recoloured with the editor below it, whoever hosts the two.
    connect(&Notifications::shared(), &Notifications::globalSettingChanged, this,
            [this](const QString &key) {
                if (key == globaloptions::kEditorTheme)
                    applyTheme();
            });
    connect(&Notifications::shared(), &Notifications::interfaceThemeChanged, this,
            &ManagedEditorToolbar::applyTheme);
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this,
            &ManagedEditorToolbar::applyTheme);
    // Has to come after the popups are made, since it sets their style sheets.
    applyTheme();
}

void ManagedEditorToolbar::applyTheme()
{
    const EditorTheme theme = currentEditorTheme();
    // Starts from the present palette, so roles not set below keep their colours.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.backgroundColor());
    palette.setColor(QPalette::Base, theme.backgroundColor());
    const QColor secondary =
        NamedColors::color(QStringLiteral("secondaryLabelColor"), theme.appearance());
    palette.setColor(QPalette::WindowText, secondary);
    palette.setColor(QPalette::ButtonText, secondary);
    palette.setColor(QPalette::Text,
                     NamedColors::color(QStringLiteral("textColor"), theme.appearance()));
    palette.setColor(QPalette::Button, theme.backgroundColor());
    setPalette(palette);
    // Popups without a box: their title and arrow in the secondary label colour. The list a
    // popup opens is a window of its own, which takes nothing from the toolbar's palette: it
    // gets the colours of the theme's appearance here, or it would show the desktop's.
    const auto named = [&theme](const char *name) {
        // The name carries the alpha channel, which the plain form would drop, turning a
        // translucent label colour opaque.
        return NamedColors::color(QLatin1String(name), theme.appearance()).name(QColor::HexArgb);
    };
    const QString popupStyle =
        QStringLiteral("QComboBox { border: none; background: transparent; color: %1; "
                       "padding: 0 2px; } QComboBox:disabled { color: %2; } "
                       "QComboBox QAbstractItemView { background: %3; color: %4; "
                       "selection-background-color: %5; selection-color: %6; }")
            .arg(secondary.name(QColor::HexArgb), named("tertiaryLabelColor"),
                 named("controlBackgroundColor"), named("textColor"),
                 named("selectedContentBackgroundColor"), QStringLiteral("#ffffff"));
    for (QComboBox *popup : {m_languageSelector, m_encodingSelector, m_lineEndingSelector})
        popup->setStyleSheet(popupStyle);
    // The separator lines take their colours from the theme while painting, not from the palette,
    // so they need a repaint.
    update();
}

// Gives LF when the popup is not offered, when nothing is selected (-1) and when the heading is
// (0). With LF and CRLF listed, index 2 reads entry 1, CRLF.
DocumentLineEnding ManagedEditorToolbar::selectedLineEnding() const
{
    const int index = m_lineEndingSelector->currentIndex();
    if (!m_options.has(EditorToolbarOption::lineEnding) || index < 1 ||
        index > m_options.lineEndings.size())
        return DocumentLineEnding::LF;
    return m_options.lineEndings[index - 1];
}

// An ending that is not offered leaves the popup as it is. Otherwise its position moves up by one:
// the first entry, position 0, is item 1.
void ManagedEditorToolbar::select(DocumentLineEnding lineEnding)
{
    const qsizetype position = m_options.lineEndings.indexOf(lineEnding);
    if (position >= 0)
        m_lineEndingSelector->setCurrentIndex(int(position) + 1);
}

void ManagedEditorToolbar::selectLanguage(DocumentLang language)
{
    // XHTML is shown as HTML. This affects just the popup: the controller takes the document's
    // language from its manager, so loading and reading back an XHTML document does not turn it
    // into HTML.
    if (language == DocumentLang::XHTML)
        language = DocumentLang::HTML;
    // Selection goes by title, as in languageSelected, since separators and repeated languages
    // make the index a poor key.
    if (m_activeLanguages.contains(language))
        m_languageSelector->setCurrentText(title(language));
}

void ManagedEditorToolbar::selectEncoding(StringEncoding encoding)
{
    const qsizetype position = m_options.encodings.indexOf(encoding);
    if (position >= 0)
        m_encodingSelector->setCurrentIndex(int(position));
}

// Empty when the option list is, because the popup then has no current item; the caller chooses
// the fallback. Whether the popup is visible plays no part.
std::optional<StringEncoding> ManagedEditorToolbar::selectedEncoding() const
{
    const int index = m_encodingSelector->currentIndex();
    if (index < 0 || index >= m_options.encodings.size())
        return std::nullopt;
    return m_options.encodings[index];
}

void ManagedEditorToolbar::languageSelected(int index)
{
    // By title: a language listed twice reports the same language from either item.
    const QString chosen = m_languageSelector->itemText(index);
    for (const DocumentLang language : std::as_const(m_activeLanguages)) {
        // Separators are ruled out first, so title is not asked for one and a separator cannot
        // match.
        if (language != DocumentLang::Separator && title(language) == chosen) {
            emit languageChanged(language);
            return;
        }
    }
}

void ManagedEditorToolbar::encodingSelected(int index)
{
    if (index >= 0 && index < m_options.encodings.size())
        emit encodingChanged(m_options.encodings[index]);
}

void ManagedEditorToolbar::lineEndingSelected(int index)
{
    // Index 0 is the heading, so it reports nothing; item 1 is entry 0 of the list.
    if (index >= 1 && index <= m_options.lineEndings.size())
        emit lineEndingChanged(m_options.lineEndings[index - 1]);
}

void ManagedEditorToolbar::flagMenu()
{
    // Another click on the button while the popover is open must not put a second one on top of
    // it.
    if (m_flagPopover && m_flagPopover->isVisible())
        return;
    // Each opening starts from the flags as they are now.
    auto *flags = new ManagedEditorFlagController(m_options.setFlags, m_options.enabledFlags);
    connect(flags, &ManagedEditorFlagController::flagsChanged, this,
            &ManagedEditorToolbar::flagsReported);
    m_flagPopover = new Popover(flags, flags->sizeHint(), this);
    m_flagPopover->showRelativeTo(m_flagButton);
}

// A toggle closes the popover, so changing two flags takes two openings. The list is stored before
// the signal goes out, because a listener that builds the current document reads the flags from
// this toolbar and would otherwise get the old ones.
void ManagedEditorToolbar::flagsReported(const QList<OptionFlag> &flags, OptionFlag changed)
{
    if (m_flagPopover)
        m_flagPopover->close();
    m_options.setFlags = flags;
    emit flagsChanged(flags, changed);
}

void ManagedEditorToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const NamedColors::Appearance appearance = currentEditorTheme().appearance();
    if (m_options.shouldDrawTopSeparator)
        painter.fillRect(QRectF(0, 0, width(), 1),
                         NamedColors::color(QStringLiteral("topSeparator"), appearance));
    // Inset by 20 at both ends to line up with the layout's margins: at a width of 500 the line
    // runs from 20 to 480. The optional top line spans the full width.
    painter.fillRect(QRectF(20, height() - 1, width() - 40, 1),
                     NamedColors::color(QStringLiteral("separatorColor"), appearance));
}

} // namespace ulvo
