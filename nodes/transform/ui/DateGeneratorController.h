#pragma once

#include "editor/ui/TruncatingLabel.h"
#include "nodes/transform/ui/GeneratorController.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

namespace ulvo {

// The Date generator's panel: "Now" or a fixed moment, the style (formatted or a Unix
// timestamp), the time zone, the locale and the format pattern with its presets, and a preview
// of what a run would give now. Every change is handed over at once (the pattern at every
// keystroke) and refreshes the preview. The time zone, locale and format rows hide while the
// style is a timestamp, which uses none of them.
//
// Object names: "nowCheckbox", "datePicker", "formattedStyleButton", "timeStampStyleButton",
// "timeZonePopUp", "localePopUp", "formatField", "presetButton", "previewField".
class DateGeneratorController : public GeneratorController
{
    Q_OBJECT

public:
    // The style buttons' titles: item n is the style of raw value n.
    static const QStringList styleTitles;

    struct TimeZoneItem
    {
        QString title;
        QString identifier;
    };
    // "Local" (the system's zone), then every known zone that has an abbreviation at `moment`,
    // titled "<abbreviation> <identifier>" and sorted by title.
    static QList<TimeZoneItem> timeZoneItems(const QDateTime &moment);
    // The identifiers of the locales dates can be formatted in, sorted.
    static QStringList localeIdentifiers();

    explicit DateGeneratorController(DateGenerator generator, QWidget *parent = nullptr);

    Generator generator() const override { return m_generator; }

    QCheckBox *nowCheckbox() const { return m_nowCheckbox; }
    QDateTimeEdit *datePicker() const { return m_datePicker; }
    QAbstractButton *styleButton(DateFormatStyle style) const;
    QComboBox *timeZonePopUp() const { return m_timeZonePopUp; }
    QComboBox *localePopUp() const { return m_localePopUp; }
    QLineEdit *formatField() const { return m_formatField; }
    QPushButton *presetButton() const { return m_presetButton; }
    // The preset menu while it is open.
    QMenu *presetMenu() const { return m_presetMenu; }
    TruncatingLabel *previewField() const { return m_previewField; }
    // Whether the time zone, locale, format and preset rows show.
    bool formatRowsShown() const;

private:
    void toggleNow(bool on);
    void selectStyle(DateFormatStyle style);
    void changeTimeZone(int index);
    void changeLocale(int index);
    void selectPreset();
    void addPreset(DateTimeFormatPreset preset);
    void updateDatePicker(const QDateTime &moment);
    void formatDidChange(const QString &text);
    // Refreshes the preview and hands the generator over.
    void generatorEdited();
    void refreshPreview();
    void showFormatRows(bool shown);

    DateGenerator m_generator;
    QPointer<QCheckBox> m_nowCheckbox;
    QPointer<QDateTimeEdit> m_datePicker;
    QButtonGroup *m_styleButtons = nullptr;
    QPointer<QComboBox> m_timeZonePopUp;
    QPointer<QComboBox> m_localePopUp;
    QPointer<QLineEdit> m_formatField;
    QPointer<QPushButton> m_presetButton;
    QPointer<QMenu> m_presetMenu;
    QPointer<TruncatingLabel> m_previewField;
    // The titles and controls of the rows a timestamp does not use.
    QList<QPointer<QWidget>> m_formatRows;
};

} // namespace ulvo
