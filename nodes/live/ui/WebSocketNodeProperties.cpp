/*
 * Shows and edits a WebSocket node's settings, with an option grid above the exit condition
 * editor. inspect() points both parts at one node: the grid builds its rows from the node's option
 * holder, and the editor loads the condition from the node's property. Edits go back through the
 * grid's write(), whose callback returns false when the value is already stored. The throttle
 * field has two forms of its text, the one shown while typing and a normalised one that is stored.
 */
#include "nodes/live/ui/WebSocketNodeProperties.h"

#include "nodes/live/LiveOptionKeys.h"
#include "nodes/live/WebSocketNode.h"
#include "panels/ManagedEditorStore.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace ulvo {

namespace {

// Longest throttle text: "99.99" seconds, or five digits.
constexpr qsizetype maxThrottleCharacters = 5;

// The options pane keeps its height; the editor takes the rest of the panel.
constexpr int webSocketOptionsHeight = 250;

} // namespace

// Each title is paired with the number of its DocumentLang enumerator, not with its row, so rows
// can be reordered without changing what a choice means.
const QList<std::pair<QString, qint64>> WebSocketNodeGridProperties::supportedOutputTypes = {
    {QStringLiteral("Text"), qint64(DocumentLang::Text)},
    {QStringLiteral("JSON"), qint64(DocumentLang::JSON)},
    {QStringLiteral("HTML"), qint64(DocumentLang::HTML)},
    {QStringLiteral("XML"), qint64(DocumentLang::XML)},
    {QStringLiteral("Markdown"), qint64(DocumentLang::MarkDown)},
};

// Keeps ASCII digits and the first point with at most two decimals, then cuts the whole to five
// characters. "12a.345.6" is filtered to "12.345.6" and shown as "12.34"; "123456" becomes
// "12345". isDigit() alone would also let digits of other scripts through.
QString WebSocketNodeGridProperties::throttleShownText(const QString &typed)
{
    QString kept;
    for (const QChar c : typed) {
        if (c.isDigit() && c.unicode() < 128)
            kept.append(c);
        else if (c == QLatin1Char('.'))
            kept.append(c);
    }
    const QStringList parts = kept.split(QLatin1Char('.'));
    QString shown = parts.first();
    if (parts.size() > 1)
        shown += QLatin1Char('.') + parts.at(1).left(2);
    return shown.left(maxThrottleCharacters);
}

// Text that is no number, such as an empty field or a lone point, is stored as "0.5". Otherwise
// the number is written with two decimals and its tail trimmed: "2.50" gives "2.5", and "10" goes
// through "10.00" and "10." to "10". The point written by the fixed format is what stops the
// trimming before it reaches the zero of 10.
QString WebSocketNodeGridProperties::throttleStoredText(const QString &shown)
{
    bool ok = false;
    const double seconds = shown.toDouble(&ok);
    if (!ok || shown.isEmpty())
        return QString::asprintf("%.1f", 0.5);
    QString text = QString::number(seconds, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

void WebSocketNodeGridProperties::configure(const std::shared_ptr<Inspectable> &object,
                                            const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<WebSocketNode>(object, project);
    if (!node)
        return;
    const auto property = node->webSocketProperty();
    if (!property)
        return;
    const std::shared_ptr<OptionHolder> options = property->value().options;
    // Kept for throttleTextEdited(), which writes the throttle itself; the other rows are tied to
    // the options through the binder.
    m_options = options;
    UIPropertyHelper *binder = bind(options);

    QList<UIPropertyHelper::Choice> formats;
    for (const auto &[title, position] : supportedOutputTypes)
        formats.append({title, position});
    m_outputFormat = binder->choice(WebSocketOptions::outputFormat,
                                    QStringLiteral("outputFormatPopup"), formats, 0);

    m_throttleField =
        new QLineEdit(options->stringValue(WebSocketOptions::throttleSeconds).value_or(QString()));
    m_throttleField->setObjectName(QStringLiteral("throttleSecondsField"));
    m_throttleField->setFixedWidth(56);
    connect(m_throttleField, &QLineEdit::textEdited, this,
            &WebSocketNodeGridProperties::throttleTextEdited);
    auto *throttle = new QWidget;
    auto *throttleLayout = new QHBoxLayout(throttle);
    throttleLayout->setContentsMargins(0, 0, 0, 0);
    throttleLayout->addWidget(m_throttleField);
    auto *unit = new QLabel(QStringLiteral("seconds"));
    QFont small = unit->font();
    small.setPointSize(12);
    unit->setFont(small);
    throttleLayout->addWidget(unit);
    throttleLayout->addStretch(1);

    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("SSL"), binder->checkbox(WebSocketOptions::validateSSL,
                                                         QStringLiteral("Validate certificate")));
    grid->addRow(QStringLiteral("Payload format"), m_outputFormat);
    grid->addRow(QString(), binder->checkbox(WebSocketOptions::exitOnConnectionError,
                                             QStringLiteral("Exit on disconnect or error")));
    grid->addRow(QStringLiteral("Throttle"), throttle);
}

void WebSocketNodeGridProperties::throttleTextEdited(const QString &text)
{
    const QString shown = throttleShownText(text);
    if (shown != text) {
        // setText() moves the cursor to the end, so its place is taken first and limited to the
        // shorter text: after typing "1a" the cursor is at 2, the text becomes "1" and the cursor
        // goes to 1. textEdited is not emitted for setText(), so this slot does not call itself.
        const int cursor =
            int(std::min<qsizetype>(m_throttleField->cursorPosition(), shown.size()));
        m_throttleField->setText(shown);
        m_throttleField->setCursorPosition(cursor);
    }
    // The stored form is not put back into the field, so an emptied field stays empty while "0.5"
    // is stored, and typing goes on undisturbed.
    const QString stored = throttleStoredText(shown);
    write(m_options, [&](OptionHolder &options) {
        if (options.stringValue(WebSocketOptions::throttleSeconds) == stored)
            return false;
        options.setString(stored, WebSocketOptions::throttleSeconds);
        return true;
    });
}

WebSocketNodeProperties::WebSocketNodeProperties(QWidget *parent)
    : ExitConditionPanel(new WebSocketNodeGridProperties, webSocketOptionsHeight,
                         makeJavaScriptCompletionSource(), parent)
{
    setObjectName(QStringLiteral("WebSocketNodeProperties"));
}

WebSocketNodeProperties::~WebSocketNodeProperties() = default;

std::shared_ptr<AutoCompleteDataSource> WebSocketNodeProperties::makeJavaScriptCompletionSource()
{
    // `back` counts the characters from the end of the inserted text to the gap between the
    // quotes. In out(""); these are the quote, the bracket and the semicolon, so 3; in
    // socket.send("", 1); the comma, the space and the 1 come on top, so 6. Change it along with
    // the text.
    const auto entry = [](const QString &value, const QString &description, const QString &alias,
                          int back) {
        AutoCompleteEntry made;
        made.value = value;
        made.description = description;
        made.type = AutoCompleteEntryType::javascript;
        made.alias = alias;
        made.pairAction = AutoPairAction::moveBackwards(back);
        return made;
    };
    auto source = std::make_shared<ContextAutoCompleteDataSource>();
    source->setEntries({
        entry(QStringLiteral("out(\"\");"), QStringLiteral("Write something to the output"),
              QStringLiteral("out"), 3),
        entry(QStringLiteral("console.log(\"\");"),
              QStringLiteral("Write something to the websocket console"),
              QStringLiteral("console.log"), 3),
        entry(QStringLiteral("socket.send(\"\", 1);"),
              QStringLiteral(
                  "Send some string data over the socket after a given delay (in seconds)"),
              QStringLiteral("socket.send"), 6),
    });
    return source;
}

void WebSocketNodeProperties::inspect(const std::shared_ptr<Inspectable> &object,
                                      const std::shared_ptr<Project> &project)
{
    // An object of another kind is turned away before the panel changes, so the node shown until
    // then stays.
    const auto node = std::dynamic_pointer_cast<WebSocketNode>(object);
    if (!node)
        return;
    showNode(node->id());
    gridController()->inspect(object, project);
    const auto property = node->webSocketProperty();
    // Set before the condition is loaded, because storeExitCondition() writes to whatever
    // m_property holds when an edit arrives.
    m_property = property;
    if (property)
        loadExitCondition(property->value().exitCondition);
    applyCompletionSources();
}

void WebSocketNodeProperties::storeExitCondition(const Document &edited)
{
    // A copy through the property: a run reading it on the runner's thread gets the record
    // before or after this write, never half of it.
    gridController()->write(m_property, [&edited](WebSocketNodeProperty &property) {
        WebSocketNodePropertyWrapper wrapper = property.value();
        // Equal content returns false before the copy is changed, so the property is not set again
        // for an edit that alters nothing.
        if (ManagedEditorStore::sameContent(edited, wrapper.exitCondition))
            return false;
        wrapper.exitCondition = edited;
        property.setValue(std::move(wrapper));
        return true;
    });
}

} // namespace ulvo
