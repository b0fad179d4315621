#include "documents/ui/SettingsPane.h"

#include "base/AppSupport.h"
#include "panels/UIPropertyHelper.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "records/SettingsAnnouncer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ulvo {

namespace {

void tint(QLabel *label, const QString &colorName)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, NamedColors::color(colorName));
    label->setPalette(palette);
}

} // namespace

SettingsPane::SettingsPane(GlobalSettings settings, QString path, QWidget *parent)
    : BoundGridProperties(parent), m_settings(std::move(settings)), m_path(std::move(path))
{
    stack()->setContentsMargins(20, 20, 20, 20);
    m_saveProblemNote = new QLabel;
    m_saveProblemNote->setObjectName(QStringLiteral("saveProblem"));
    m_saveProblemNote->setWordWrap(true);
    m_saveProblemNote->setTextFormat(Qt::PlainText);
    m_saveProblemNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tint(m_saveProblemNote, QStringLiteral("systemRed"));
    m_saveProblemNote->hide();
    stack()->addWidget(m_saveProblemNote);

    m_typingWrite.setSingleShot(true);
    m_typingWrite.setInterval(typingWriteDelay);
    connect(&m_typingWrite, &QTimer::timeout, this, [this] { writeNow(); });
    // Quitting destroys no pane before the event loop ends, and a pane may sit in a window that
    // outlives it: what typing left unsaved is written as the application winds down.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SettingsPane::commitEdits);
}

SettingsPane::~SettingsPane()
{
    commitEdits();
    // The focus leaves the fields while the widget bases are destroyed, and an edit that ends
    // then must no longer reach this part of the pane, which is gone by then.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void SettingsPane::commitEdits()
{
    if (m_unsaved)
        writeNow();
}

UIPropertyHelper *SettingsPane::settingsBinder()
{
    if (!m_binder) {
        m_binder = bind(m_settings.options());
        connect(m_binder, &UIPropertyHelper::propertyChanged, this,
                &SettingsPane::propertyDidChange);
    }
    return m_binder;
}

void SettingsPane::bindTypedField(QLineEdit *field)
{
    m_typedKeys.insert(field->objectName());
    // Connected after the binder's own handler, so the edit's last text is stored first.
    connect(field, &QLineEdit::editingFinished, this, &SettingsPane::commitEdits);
}

void SettingsPane::propertyDidChange(const QString &key)
{
    if (!m_typedKeys.contains(key)) {
        saveAndAnnounce(key);
        return;
    }
    m_unsaved = true;
    if (!m_typingWrite.isActive())
        m_typingWrite.start();
    emit SettingsAnnouncer::shared().globalSettingChanged(key);
}

bool SettingsPane::store(const QString &key, const QString &text)
{
    return write(std::weak_ptr<OptionHolder>(m_settings.options()),
                 [&](OptionHolder &options) { options.setString(text, key); });
}

void SettingsPane::storeTyped(const QString &key, const QString &text)
{
    if (store(key, text))
        propertyDidChange(key);
}

void SettingsPane::storeText(const QString &key, const QString &text)
{
    if (store(key, text))
        saveAndAnnounce(key);
}

void SettingsPane::saveAndAnnounce(const QString &key)
{
    writeNow();
    // Announced whether or not the file was written: the value is in effect either way.
    emit SettingsAnnouncer::shared().globalSettingChanged(key);
}

bool SettingsPane::writeNow()
{
    m_typingWrite.stop();
    m_unsaved = false;
    // The user was told at start that settings are not kept this session: each write would only
    // fail again. The change is in effect until Ulvo quits.
    if (!AppSupport::keepsData())
        return true;
    // Written here rather than through saveGlobalSettings(): the pane shows why a write failed.
    const auto written = m_settings.write(m_path);
    if (written) {
        m_saveProblem.clear();
        m_saveProblemNote->hide();
        return true;
    }
    m_saveProblem = QStringLiteral("Could not save settings to %1. %2 The change is in effect "
                                   "until Ulvo quits.")
                        .arg(m_path, written.error());
    m_saveProblemNote->setText(m_saveProblem);
    m_saveProblemNote->show();
    emit saveFailed(m_saveProblem);
    return false;
}

QLabel *SettingsPane::makeSectionTitle(const QString &text)
{
    auto *title = new QLabel(text);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Fonts::systemFont(14, Fonts::Weight::Bold));
    tint(title, QStringLiteral("secondaryLabelColor"));
    return title;
}

QLabel *SettingsPane::makeRefusalNote(const QString &objectName)
{
    auto *note = new QLabel;
    note->setObjectName(objectName);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    tint(note, QStringLiteral("systemRed"));
    return note;
}

QWidget *SettingsPane::withNote(QWidget *control, QLabel *note)
{
    auto *cell = new QWidget;
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(control);
    layout->addWidget(note);
    note->hide();
    return cell;
}

} // namespace ulvo
