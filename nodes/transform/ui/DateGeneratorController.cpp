/*
 * Builds the panel that edits a date generator and keeps a live preview of its result. The
 * controller works on its own copy of the generator: a control's handler writes the new value into
 * that copy, then generatorEdited() refreshes the preview and emits the copy to listeners.
 * Controls are filled from the copy before their signals are connected, or use signals that only
 * the user's actions raise, so building the panel reports no edit. A small layout lets the date
 * row wrap, and two conversions translate between the stored seconds since 2001 and QDateTime.
 */
#include "nodes/transform/ui/DateGeneratorController.h"

#include "panels/Labels.h"
#include "panels/OptionGrid.h"
#include "platform/theme/Fonts.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <unicode/udat.h>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {

constexpr int styleTitleHeight = 40;

// The generator stores a date as seconds from the start of 2001, while Qt counts from 1970, so the
// offset is added first. Rounding to the nearest millisecond keeps a double that falls just under
// a whole millisecond from losing one. The result is in local time, which is what the picker
// shows.
QDateTime momentOf(double secondsSince2001)
{
    return QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround((secondsSince2001 + kSecondsFrom1970To2001) * 1000.0)));
}

// The inverse of momentOf(), exact to the millisecond. One second after the start of 2001 in UTC
// gives 1.0, one second before it gives -1.0, so a negative value is an ordinary earlier date.
double secondsSince2001(const QDateTime &moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001;
}

QLabel *makeTitle(const QString &text)
{
    QLabel *label = OptionGrid::makeRowTitle(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Lays its widgets out left to right at their preferred widths, vertically centred, and puts
// a widget that no longer fits on a line of its own under the others: the "Now" box and the date
// picker share a line where there is room and stack in a narrow panel.
class WrappingRowLayout : public QLayout
{
public:
    explicit WrappingRowLayout(QWidget *parent) : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(6);
    }
    // QLayout leaves the items to its subclass, so they are deleted here. takeAt(0) returns null
    // once the list is empty, which ends the loop; the widgets belong to their parent widget and
    // are not deleted with their items.
    ~WrappingRowLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // Gives null for an index out of range, the answer Qt relies on when it walks a layout until
    // no item is left.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same pass as setGeometry() without moving anything, so the height that is asked for
    // and the height that is used come from the same line breaks.
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }

    // All on one line.
    QSize sizeHint() const override
    {
        QSize size;
        for (const QLayoutItem *item : shown()) {
            const QSize hint = item->sizeHint();
            size.setWidth(size.width() + (size.width() > 0 ? spacing() : 0) + hint.width());
            size.setHeight(std::max(size.height(), hint.height()));
        }
        return size;
    }
    // One above the other.
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : shown()) {
            const QSize least = item->minimumSize();
            size.setWidth(std::max(size.width(), least.width()));
            size.setHeight(size.height() + (size.height() > 0 ? spacing() : 0) + least.height());
        }
        return size;
    }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // An item counts as empty when its widget is explicitly hidden, so the date picker takes
    // neither room nor spacing while "Now" is on.
    QList<QLayoutItem *> shown() const
    {
        QList<QLayoutItem *> items;
        for (QLayoutItem *item : m_items) {
            if (!item->isEmpty())
                items.append(item);
        }
        return items;
    }

    // Places the shown items in `rect` (when `apply`) and gives the height they take.
    int place(const QRect &rect, bool apply) const
    {
        const QList<QLayoutItem *> items = shown();
        int top = rect.top();
        int height = 0;
        for (qsizetype first = 0; first < items.size();) {
            // The items of this line: as many as fit beside each other, at least one.
            qsizetype end = first + 1;
            int lineWidth = items.at(first)->sizeHint().width();
            int lineHeight = items.at(first)->sizeHint().height();
            for (; end < items.size(); ++end) {
                const QSize hint = items.at(end)->sizeHint();
                // The spacing counts towards the fit. With spacing 6, items 60 and 150 wide need
                // 216: they share a line at a width of 216 and split at 215.
                if (lineWidth + spacing() + hint.width() > rect.width())
                    break;
                lineWidth += spacing() + hint.width();
                lineHeight = std::max(lineHeight, hint.height());
            }
            int left = rect.left();
            // When only measuring, `apply` is false and this loop does not run at all.
            for (qsizetype index = first; apply && index < end; ++index) {
                QLayoutItem *item = items.at(index);
                const QSize hint = item->sizeHint();
                // QRect::right() is the last column inside the rectangle, hence the + 1 to get the
                // width that remains. An item with a minimum of 80 and a preferred width of 150
                // gets 100 when 100 remain, but still 80 when only 50 remain, so it may then reach
                // past the edge.
                const int width =
                    std::clamp(rect.right() + 1 - left, item->minimumSize().width(), hint.width());
                // Half of the spare height goes above the item: one 20 high in a line of 30 starts
                // 5 below the line's top.
                item->setGeometry(
                    QRect(left, top + (lineHeight - hint.height()) / 2, width, hint.height()));
                left += width + spacing();
            }
            top += lineHeight + spacing();
            height += (height > 0 ? spacing() : 0) + lineHeight;
            first = end;
        }
        return height;
    }

    // Owned by the layout, in the order they were added, which is also the order they are placed
    // in.
    QList<QLayoutItem *> m_items;
};

} // namespace

const QStringList DateGeneratorController::styleTitles = {QStringLiteral("Formatted"),
                                                          QStringLiteral("Unix timestamp")};

// The abbreviation is looked up for `moment` because it can change with daylight saving time.
// Zones that are invalid or have no abbreviation are left out.
QList<DateGeneratorController::TimeZoneItem>
DateGeneratorController::timeZoneItems(const QDateTime &moment)
{
    QList<TimeZoneItem> zones;
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
        const QTimeZone zone(id);
        if (!zone.isValid())
            continue;
        const QString abbreviation = zone.abbreviation(moment);
        if (abbreviation.isEmpty())
            continue;
        const QString identifier = QString::fromUtf8(id);
        zones.append({abbreviation + QLatin1Char(' ') + identifier, identifier});
    }
    // By code point: the titles are ASCII, where UTF-16 order is the same.
    std::sort(zones.begin(), zones.end(),
              [](const TimeZoneItem &a, const TimeZoneItem &b) { return a.title < b.title; });
    // Added after the sort so that "Local" stays at index 0, which the constructor counts on. The
    // system's zone can therefore be listed twice, here and under its own title.
    zones.prepend({QStringLiteral("Local"), QString::fromUtf8(QTimeZone::systemTimeZoneId())});
    return zones;
}

// The list comes from ICU by index; an index for which ICU gives no name is skipped, so the result
// can be shorter than the count.
QStringList DateGeneratorController::localeIdentifiers()
{
    QStringList identifiers;
    const int32_t count = udat_countAvailable();
    identifiers.reserve(count);
    for (int32_t index = 0; index < count; ++index) {
        if (const char *identifier = udat_getAvailable(index))
            identifiers.append(QString::fromLatin1(identifier));
    }
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

DateGeneratorController::DateGeneratorController(DateGenerator generator, QWidget *parent)
    : GeneratorController(parent), m_generator(std::move(generator))
{
    setObjectName(QStringLiteral("dateGeneratorController"));

    m_nowCheckbox = new QCheckBox(QStringLiteral("Now"));
    m_nowCheckbox->setObjectName(QStringLiteral("nowCheckbox"));
    m_nowCheckbox->setChecked(m_generator.useNow);
    connect(m_nowCheckbox, &QCheckBox::clicked, this, &DateGeneratorController::toggleNow);

    m_datePicker = new QDateTimeEdit;
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    m_datePicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
    // A moment picked here is never before 1970, though its stored value is still negative for
    // dates before 2001.
    m_datePicker->setMinimumDateTime(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
    // Set before the signal is connected; otherwise filling in the stored date would count as an
    // edit.
    m_datePicker->setDateTime(momentOf(m_generator.date));
    m_datePicker->setHidden(m_generator.useNow);
    connect(m_datePicker, &QDateTimeEdit::dateTimeChanged, this,
            &DateGeneratorController::updateDatePicker);

    auto *dateRow = new QWidget;
    auto *dateLayout = new WrappingRowLayout(dateRow);
    dateLayout->addWidget(m_nowCheckbox);
    dateLayout->addWidget(m_datePicker);

    auto *styles = new QWidget;
    auto *styleLayout = new QVBoxLayout(styles);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    m_styleButtons = new QButtonGroup(this);
    for (qsizetype raw = 0; raw < styleTitles.size(); ++raw) {
        auto *button = new QRadioButton(styleTitles.at(raw));
        button->setObjectName(raw == qsizetype(DateFormatStyle::Formatted)
                                  ? QStringLiteral("formattedStyleButton")
                                  : QStringLiteral("timeStampStyleButton"));
        button->setChecked(raw == qsizetype(m_generator.style));
        // The button's id is the raw value of its style, which lets selectStyle() and
        // styleButton() convert with a plain cast.
        m_styleButtons->addButton(button, int(raw));
        styleLayout->addWidget(button, 0, Qt::AlignLeft);
    }
    connect(m_styleButtons, &QButtonGroup::idClicked, this,
            [this](int id) { selectStyle(DateFormatStyle(id)); });

    m_timeZonePopUp = new QComboBox;
    // As wide as its row allows, down to a few letters in a narrow panel.
    m_timeZonePopUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_timeZonePopUp->setMinimumContentsLength(6);
    m_timeZonePopUp->setObjectName(QStringLiteral("timeZonePopUp"));
    for (const TimeZoneItem &zone : timeZoneItems(QDateTime::currentDateTimeUtc()))
        m_timeZonePopUp->addItem(zone.title, zone.identifier);
    // Item 0 is "Local": what a zone with no title shows.
    const int storedZone = m_timeZonePopUp->findData(m_generator.timeZone);
    // findData() returns the first match, so a stored zone equal to the system's shows as "Local",
    // and a zone that is not found gives -1 and shows the same. The stored identifier is not
    // changed by this.
    m_timeZonePopUp->setCurrentIndex(storedZone > 0 ? storedZone : 0);
    connect(m_timeZonePopUp, &QComboBox::activated, this, &DateGeneratorController::changeTimeZone);

    m_localePopUp = new QComboBox;
    m_localePopUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_localePopUp->setMinimumContentsLength(6);
    m_localePopUp->setObjectName(QStringLiteral("localePopUp"));
    m_localePopUp->addItems(localeIdentifiers());
    // A stored locale that is not listed selects nothing and stays until the user picks one.
    m_localePopUp->setCurrentIndex(m_localePopUp->findText(m_generator.locale));
    connect(m_localePopUp, &QComboBox::activated, this, &DateGeneratorController::changeLocale);

    m_formatField = new QLineEdit(m_generator.dateFormatPattern);
    m_formatField->setObjectName(QStringLiteral("formatField"));
    // textEdited is raised by the user's typing but not by setText(), so addPreset() can fill the
    // field without coming back through formatDidChange().
    connect(m_formatField, &QLineEdit::textEdited, this, &DateGeneratorController::formatDidChange);

    m_presetButton = makeLinkButton(QStringLiteral("Select preset"));
    m_presetButton->setObjectName(QStringLiteral("presetButton"));
    connect(m_presetButton, &QPushButton::clicked, this, &DateGeneratorController::selectPreset);

    // Shortened with an ellipsis in a narrow panel; the whole text is its tool tip.
    m_previewField = new TruncatingLabel(Qt::ElideRight);
    m_previewField->setFont(Fonts::systemFont(12, Fonts::Weight::Bold));
    m_previewField->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_previewField->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);
    m_previewField->setObjectName(QStringLiteral("previewField"));

    auto *grid = new OptionGridLayout(this);
    grid->setContentsMargins(0, 10, OptionGrid::trailingMargin, 0);
    grid->addWidget(dateRow, 0, 1);
    QLabel *styleTitle = makeTitle(QStringLiteral("Style"));
    styleTitle->setFixedHeight(styleTitleHeight);
    styleTitle->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(styleTitle, 1, 0, Qt::AlignTop);
    grid->addWidget(styles, 1, 1, Qt::AlignTop);
    const QList<std::pair<QString, QWidget *>> formatRows = {
        {QStringLiteral("Timezone"), m_timeZonePopUp},
        {QStringLiteral("Locale"), m_localePopUp},
        {QStringLiteral("Format"), m_formatField},
        {QString(), m_presetButton}};
    // Rows 0 and 1 hold the date and the style. The four format rows take 2 to 5, which leaves
    // `row` at 6 for the preview.
    int row = 2;
    for (const auto &[title, control] : formatRows) {
        QLabel *label = makeTitle(title);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        // The title is kept along with its control, even the empty one beside the preset button,
        // so that a whole row hides together.
        m_formatRows << label << control;
        ++row;
    }
    grid->addWidget(makeTitle(QStringLiteral("Preview")), row, 0);
    grid->addWidget(m_previewField, row, 1);

    // Has to come after m_formatRows is filled. The preview is refreshed directly, not through
    // generatorEdited(), so that opening the panel emits no change.
    showFormatRows(m_generator.style == DateFormatStyle::Formatted);
    refreshPreview();
}

QAbstractButton *DateGeneratorController::styleButton(DateFormatStyle style) const
{
    return m_styleButtons->button(int(style));
}

// The time zone box stands for all the rows, since showFormatRows() switches them together.
// isHidden() looks at the widget's own flag, so the answer holds even while the panel itself is
// not on screen.
bool DateGeneratorController::formatRowsShown() const
{
    return m_timeZonePopUp && !m_timeZonePopUp->isHidden();
}

void DateGeneratorController::showFormatRows(bool shown)
{
    for (const QPointer<QWidget> &widget : m_formatRows) {
        if (widget)
            widget->setHidden(!shown);
    }
}

// Runs the generator on the current settings. No timer repeats this, so with "Now" on the preview
// shows the moment of the last refresh.
void DateGeneratorController::refreshPreview()
{
    QString text;
    try {
        text = m_generator.generate().body;
    } catch (const GeneratorError &error) {
        // A pattern being typed may not be one ICU takes yet; the preview says why.
        text = error.message();
    }
    m_previewField->setFullText(text);
}

// Call this after m_generator has been changed: both the preview and the emitted copy are taken
// from it.
void DateGeneratorController::generatorEdited()
{
    refreshPreview();
    emit generatorDidChange(m_generator);
}

// The fixed date stays in the generator while "Now" is on, so switching it off brings back the
// moment chosen before.
void DateGeneratorController::toggleNow(bool on)
{
    m_datePicker->setHidden(on);
    m_generator.useNow = on;
    generatorEdited();
}

void DateGeneratorController::selectStyle(DateFormatStyle style)
{
    showFormatRows(style == DateFormatStyle::Formatted);
    // Clicking the style that is already chosen raises the signal too; it must not be reported as
    // a change.
    if (style == m_generator.style)
        return;
    m_generator.style = style;
    generatorEdited();
}

void DateGeneratorController::changeTimeZone(int index)
{
    // "Local" carries the system's zone, so choosing it stores a zone a run can use.
    const QString identifier = m_timeZonePopUp->itemData(index).toString();
    // Picking the zone that is already stored changes nothing, and an item without an identifier
    // is never stored.
    if (index < 0 || identifier.isEmpty() || identifier == m_generator.timeZone)
        return;
    m_generator.timeZone = identifier;
    generatorEdited();
}

void DateGeneratorController::changeLocale(int index)
{
    const QString identifier = m_localePopUp->itemText(index);
    if (index < 0 || identifier == m_generator.locale)
        return;
    m_generator.locale = identifier;
    generatorEdited();
}

// popup() returns at once, so the choice arrives later through the actions. The menu deletes
// itself when closed, which sets the guarded pointer m_presetMenu back to null.
void DateGeneratorController::selectPreset()
{
    auto *menu = new QMenu(QStringLiteral("Date/Time format preset"), this);
    menu->setObjectName(QStringLiteral("presetMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto preset : {DateTimeFormatPreset::InternetStandard, DateTimeFormatPreset::ISO8601,
                              DateTimeFormatPreset::medium}) {
        QAction *action = menu->addAction(dateTimeFormatPresetTitle(preset));
        connect(action, &QAction::triggered, this, [this, preset] { addPreset(preset); });
    }
    m_presetMenu = menu;
    menu->popup(m_presetButton->mapToGlobal(QPoint(0, 0)));
}

void DateGeneratorController::addPreset(DateTimeFormatPreset preset)
{
    const QString pattern = dateTimeFormatPresetPattern(preset);
    m_formatField->setText(pattern);
    // The field's text was set by code, so nothing has been stored yet. A pattern equal to the
    // stored one refreshes the preview without emitting a change.
    if (pattern == m_generator.dateFormatPattern) {
        refreshPreview();
        return;
    }
    m_generator.dateFormatPattern = pattern;
    generatorEdited();
}

void DateGeneratorController::updateDatePicker(const QDateTime &moment)
{
    m_generator.date = secondsSince2001(moment);
    generatorEdited();
}

// The pattern is stored and handed over unchecked, even half typed; if it makes the generator
// throw, the preview shows the message.
void DateGeneratorController::formatDidChange(const QString &text)
{
    m_generator.dateFormatPattern = text;
    generatorEdited();
}

} // namespace ulvo
