#pragma once

#include "nodes/live/ui/ExitConditionPanel.h"
#include "panels/DefaultGridProperties.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <memory>

namespace ulvo {

class AutoCompleteDataSource;
class OptionHolder;
class WebSocketNodeProperty;

// The WebSocket node's options pane: the node section, then certificate validation, the output
// document's format, ending on a lost connection and the throttle interval. The throttle field
// keeps digits and one point with at most two decimals (five characters in all), and what it
// shows is what it stores: a text without a number stores the default "0.5".
class WebSocketNodeGridProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    // The formats offered for the output document, as (title, language position).
    static const QList<std::pair<QString, qint64>> supportedOutputTypes;

    using DefaultGridProperties::DefaultGridProperties;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

    QLineEdit *throttleField() const { return m_throttleField; }
    QComboBox *outputFormatPopup() const { return m_outputFormat; }

    // What the throttle field shows for `typed`, and the text stored for what it shows.
    static QString throttleShownText(const QString &typed);
    static QString throttleStoredText(const QString &shown);

private:
    void throttleTextEdited(const QString &text);

    std::weak_ptr<OptionHolder> m_options;
    QPointer<QLineEdit> m_throttleField;
    QPointer<QComboBox> m_outputFormat;
};

// The WebSocket node's panel (ExitConditionPanel): the options pane above the EXIT CONDITION
// editor, which completes the session's functions (out, console.log, socket.send). Its text is
// stored when the panel commits (before a run or a save, and when it is hidden), which marks the
// document edited and tells the property's observers.
class WebSocketNodeProperties : public ExitConditionPanel
{
    Q_OBJECT

public:
    explicit WebSocketNodeProperties(QWidget *parent = nullptr);
    ~WebSocketNodeProperties() override;

    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) override;

    WebSocketNodeGridProperties *gridController() const
    {
        return static_cast<WebSocketNodeGridProperties *>(optionsPane());
    }

    // The session's functions, as the exit-condition editor offers them.
    static std::shared_ptr<AutoCompleteDataSource> makeJavaScriptCompletionSource();

protected:
    void storeExitCondition(const Document &edited) override;

private:
    std::weak_ptr<WebSocketNodeProperty> m_property;
};

} // namespace ulvo
