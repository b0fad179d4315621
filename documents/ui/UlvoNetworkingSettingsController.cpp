/*
 * Builds the pane for request defaults and proxies, and keeps refused input out of the settings.
 * The two popups and the proxy checkbox are left to the binder, while the typed fields get a note
 * label that explains a refusal. The time-out is limited by a validator, which blocks the
 * keystroke; the proxy fields accept any typing, but checkedField() stores a text only if it
 * passes its check. The proxy checkbox then enables or disables the fields collected in
 * m_proxyFields.
 */
#include "documents/ui/UlvoNetworkingSettingsController.h"

#include "documents/ui/ProxyAddressRules.h"
#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"
#include "panels/OptionHolderButton.h"
#include "panels/OptionTextField.h"
#include "panels/UIPropertyHelper.h"
#include "transfer/RunnerNodeProperty.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace ulvo {

namespace {

// Shared by the validator and the note that states the limit, so the two can't drift apart.
constexpr int kTimeoutDigits = 5;

// The popup's titles of the HTTP versions a transfer may ask for, stored as their positions.
QList<UIPropertyHelper::Choice> httpVersionChoices()
{
    return {{QStringLiteral("No preference"), qint64(HttpVersion::Auto)},
            {QStringLiteral("1.0"), qint64(HttpVersion::Version10)},
            {QStringLiteral("1.1"), qint64(HttpVersion::Version11)},
            {QStringLiteral("2.0"), qint64(HttpVersion::Version20)}};
}

} // namespace

UlvoNetworkingSettingsController::UlvoNetworkingSettingsController(GlobalSettings settings,
                                                                   QString path, QWidget *parent)
    : SettingsPane(std::move(settings), std::move(path), parent)
{
    setObjectName(QString::fromLatin1(identifier));
    setWindowTitle(title());
    setMinimumWidth(500);
    using namespace globaloptions;
    UIPropertyHelper *binder = settingsBinder();

    QWidget *timeoutRow =
        binder->number(kNetworkTimeout, {.unit = QStringLiteral("Seconds"),
                                         .placeholder = QStringLiteral("60"),
                                         .defaultValue = QStringLiteral("60"),
                                         .validator =
                                             [](QObject *parent) {
                                                 // The formatter is made with the parent handed in,
                                                 // so Qt's object tree can own it and nothing here
                                                 // has to delete it.
                                                 auto *formatter = new DecimalFormatter(parent);
                                                 formatter->maxChar = kTimeoutDigits;
                                                 return formatter;
                                             },
                                         .width = 40});
    // number() returns the whole row, so the field is looked up inside it by object name, which
    // must equal the option's key. The pointer is used at once below, so a field under another
    // name would break the constructor.
    m_timeout = timeoutRow->findChild<OptionTextField *>(kNetworkTimeout);
    bindTypedField(m_timeout);
    QLabel *timeoutNote = makeRefusalNote(QStringLiteral("timeoutNote"));
    // Qt emits inputRejected when the validator refuses a key or a paste, so the field still holds
    // its earlier text while the note is shown. With the label as context, the connection ends
    // when the label is destroyed.
    connect(m_timeout, &QLineEdit::inputRejected, timeoutNote, [timeoutNote] {
        timeoutNote->setText(
            QStringLiteral("The time-out is a whole number of seconds, at most %1 digits.")
                .arg(kTimeoutDigits));
        timeoutNote->show();
    });
    // An edit that gets through means the last refusal no longer matters, so the note goes away.
    connect(m_timeout, &QLineEdit::textEdited, timeoutNote, &QLabel::hide);

    // A stored number no item has reads as no preference, as transfers read it.
    QComboBox *version = binder->choice(
        kPreferredHttpVersion, QStringLiteral("preferredHttpVersion"), httpVersionChoices(), 0);
    // Any scheme number but 0 puts "https://" before a bare URL, so it shows as "https".
    QComboBox *scheme =
        binder->choice(kDefaultURLScheme, QStringLiteral("defaultURLScheme"),
                       QStringList{QStringLiteral("http"), QStringLiteral("https")}, 1);

    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("Default Timeout:"), withNote(timeoutRow, timeoutNote));
    grid->addRow(QStringLiteral("Prefer HTTP version:"), version);
    grid->addRow(QStringLiteral("Default scheme:"), scheme);

    stack()->addSpacing(20);
    stack()->addWidget(makeSectionTitle(QStringLiteral("Proxy")));

    const QString proxyExample = QStringLiteral("127.0.0.1:8005");
    OptionGrid *proxies = addGrid();
    // One row per proxy option: its key, label, hint and the check its text must pass. The loop
    // below treats them alike, so another checked field needs only another row.
    const struct
    {
        QLatin1String key;
        QString title;
        QString placeholder;
        Check check;
    } fields[] = {
        {kHttpProxy, QStringLiteral("HTTP proxy:"), proxyExample, proxyrules::proxyProblem},
        {kHttpsProxy, QStringLiteral("HTTPS proxy:"), proxyExample, proxyrules::proxyProblem},
        {kNoProxy, QStringLiteral("Exclude hosts:"),
         QStringLiteral("Comma delimited list of excluded hosts"), proxyrules::noProxyProblem},
    };
    for (const auto &field : fields) {
        QLabel *note = makeRefusalNote(field.key + QLatin1String(".note"));
        QLineEdit *edit = checkedField(field.key, field.placeholder, field.check, note);
        proxies->addRow(field.title, withNote(edit, note));
        // Set again now that the label sits in its row: it shows only if checkedField() left a
        // reason in it.
        note->setVisible(!note->text().isEmpty());
        m_proxyFields.append(edit);
    }
    OptionHolderButton *enabled = binder->checkbox(kProxyEnabled, QStringLiteral("Enable proxy"));
    proxies->addRow(QString(), enabled);
    // Reads m_proxyFields when it runs, so the fields must be in the list before the first call.
    // It runs once below to match the stored state and again on each toggle.
    const auto enableFields = [this](OptionHolderButton *box) {
        for (QLineEdit *field : std::as_const(m_proxyFields))
            field->setEnabled(box->isChecked());
    };
    enabled->toggleHandler = enableFields;
    enableFields(enabled);
}

// Makes a field that shows the stored text, explains any problem with it in `note`, and stores
// edits that pass `check`. The caller places both the field and the note in the layout.
QLineEdit *UlvoNetworkingSettingsController::checkedField(const QString &key,
                                                          const QString &placeholder,
                                                          const Check &check, QLabel *note)
{
    auto *field = new OptionTextField(key, nullptr, placeholder);
    // setText() does not emit textEdited, so showing the stored text never writes it back. A
    // missing option shows as an empty field.
    field->setText(settings().options()->stringValue(key).value_or(QString()));
    bindTypedField(field);
    const auto explain = [note](const std::optional<QString> &problem) {
        note->setText(problem.value_or(QString()));
        note->setVisible(problem.has_value());
    };
    // A stored text that no longer passes is shown as it is, with the reason.
    explain(check(field->text()));
    // The key and the check are captured by copy because the lambda outlives the references passed
    // in. If "a" passes and "ab" does not, the option keeps "a" while the field shows "ab" with
    // the reason.
    connect(field, &QLineEdit::textEdited, this, [this, key, check, explain](const QString &text) {
        const std::optional<QString> problem = check(text);
        explain(problem);
        if (!problem)
            storeTyped(key, text);
    });
    return field;
}

} // namespace ulvo
