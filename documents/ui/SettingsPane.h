#pragma once

#include "panels/BoundGridProperties.h"
#include "records/GlobalSettings.h"

#include <QSet>
#include <QString>
#include <QTimer>

class QLabel;
class QLineEdit;

namespace ulvo {

class UIPropertyHelper;

// The base of the preference panes that edit the application settings. A pane edits the one
// settings store in place, so every reader sees a change at once; each change is announced with
// its key (Notifications::globalSettingChanged) and the whole store is written to the settings
// file.
//
// Check boxes and popups save as they change. Typing in a field announces every keystroke but
// writes the file at most every `typingWriteDelay` ms, and at once when the edit ends, the pane
// is hidden (another pane is chosen, the window closes), the pane goes or the application quits.
//
// A save that fails keeps the value in effect and says so at the top of the pane until a later
// save works; a value a field refuses is explained under that field.
class SettingsPane : public BoundGridProperties
{
    Q_OBJECT

public:
    static constexpr int typingWriteDelay = 400;

    // Edits `settings` and saves it to `path`: the shared settings and their file in the
    // application, a private pair in tests.
    explicit SettingsPane(GlobalSettings settings = GlobalSettings::shared(),
                          QString path = GlobalSettings::fileLocation(), QWidget *parent = nullptr);
    ~SettingsPane() override;

    // A settings pane shows no node: the window shows it as it is.
    void inspect(const std::shared_ptr<Inspectable> &, const std::shared_ptr<Project> &) override {}
    // Writes what typing left unsaved.
    void commitEdits() override;

    const GlobalSettings &settings() const { return m_settings; }
    const QString &settingsPath() const { return m_path; }
    // Why the last write failed; empty after one that worked.
    const QString &saveProblem() const { return m_saveProblem; }
    // Whether typing changed the store since the file was last written.
    bool hasUnsavedTyping() const { return m_unsaved; }

signals:
    // A write of the settings file failed; the message names the file and the cause.
    void saveFailed(const QString &message);

protected:
    // The binder of this pane's controls: each write it makes is saved and announced. Fields
    // bound with it announce keystrokes and write when typing pauses or ends (bindTypedField).
    UIPropertyHelper *settingsBinder();
    // Makes `field`'s key one typed into: written at a pause and when the edit ends.
    void bindTypedField(QLineEdit *field);

    // Stores `text` under `key` while the pane may write; says whether it did.
    bool store(const QString &key, const QString &text);
    // Stores what was typed into a field bound with bindTypedField() but not through the
    // binder (a field that checks its text first), then announces it and writes at a pause.
    void storeTyped(const QString &key, const QString &text);
    // Stores `text` under `key`, then saves and announces.
    void storeText(const QString &key, const QString &text);
    // The store changed under `key`: write the file now, announce the key.
    void saveAndAnnounce(const QString &key);
    // Writes the file now, or, while the data folder keeps nothing (AppSupport::keepsData), not
    // at all; false when a write failed, which the pane shows.
    bool writeNow();

    // A section heading: bold 14-point text in the secondary label colour.
    static QLabel *makeSectionTitle(const QString &text);
    // A note under a field that says why the field refused what was typed; hidden until then.
    static QLabel *makeRefusalNote(const QString &objectName);
    // `control` with `note` under it, as one cell of a grid.
    static QWidget *withNote(QWidget *control, QLabel *note);

private:
    void propertyDidChange(const QString &key);

    GlobalSettings m_settings;
    QString m_path;
    UIPropertyHelper *m_binder = nullptr;
    QSet<QString> m_typedKeys;
    QTimer m_typingWrite;
    bool m_unsaved = false;
    QString m_saveProblem;
    QLabel *m_saveProblemNote = nullptr;
};

} // namespace ulvo
