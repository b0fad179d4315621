#pragma once

#include "platform/encoding/StringEncoding.h"
#include "platform/text/AttributedText.h"
#include "platform/theme/NamedColors.h"
#include "records/ContentType.h"
#include "records/DocumentLang.h"
#include "records/Header.h"

#include <QDebug>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <type_traits>

namespace ulvo {

// The four rendering switches the output viewer hands to a payload.
struct PayloadFormattingOptions
{
    bool highlightEnabled = true;
    bool lineNumbersEnabled = false;
    bool renderMarkdown = true;
    bool prettify = true;

    bool operator==(const PayloadFormattingOptions &) const = default;
};

// The output theme's default text attributes a payload renders with, the device pixel ratio
// of the screen the rendering is shown on (images are decoded at that density) and the
// appearance of the area it is shown in, for which the rendering resolves its named colours (the
// text keeps their names, so the view can resolve them again after a change of theme).
struct TextAttributes
{
    QTextCharFormat character;
    QTextBlockFormat paragraph;
    qreal devicePixelRatio = 1;
    NamedColors::Appearance appearance = NamedColors::appearance();
};

// A file the output viewer can preview beside a printed block.
struct Previewable
{
    QUrl url;
    QString contentType;
    // How to read the file when it is text.
    StringEncoding encoding;
    std::optional<QString> description;
};

// What travels over a link. Every payload renders itself for the output viewer, gives its text,
// content type and language to text nodes, writes itself for the File node, and gives request
// building its body text and its fragment of the equivalent command line.
//
// Payloads are created on the runner's thread and read on the main thread when printed; they
// are not changed after they are posted.
class PayloadType
{
public:
    virtual ~PayloadType() = default;

    virtual AttributedText render(const TextAttributes &attributes,
                                  const PayloadFormattingOptions &options) const = 0;
    // A rendering and, when it is not what the options asked for or what the payload holds
    // (JSON shown as received, bytes not valid in their encoding), a sentence saying why for
    // the reader.
    struct Rendering
    {
        AttributedText text;
        std::optional<QString> notice;
    };
    virtual Rendering renderWithNotice(const TextAttributes &attributes,
                                       const PayloadFormattingOptions &options) const
    {
        return {render(attributes, options), std::nullopt};
    }
    // Writes the payload to `filePath` (folder resolved, name included). Throws FileError (or
    // another Error) on failure; runs on the runner's thread, whose runner catches it.
    virtual void write(const QString &filePath, bool overwrite) const = 0;
    // Writes the payload as the entry `fileName` of the folder open as the descriptor `folder`
    // (writePayloadFileAt), never through a link there. False, with nothing written, when the
    // kind has no file form. Throws FileError; runs on the runner's thread.
    virtual bool writeInto(int folder, const QString &fileName, bool overwrite) const
    {
        Q_UNUSED(folder);
        Q_UNUSED(fileName);
        Q_UNUSED(overwrite);
        return false;
    }
    virtual QString suggestedFileName() const = 0;
    virtual QString text() const = 0;
    virtual ContentType contentType() const = 0;
    // None is a real answer: the payload has no document language.
    virtual std::optional<DocumentLang> language() const = 0;
    virtual std::optional<Previewable> preview() const = 0;
    virtual QString bodyText() const = 0;
    virtual QStringList curlArguments() const = 0;
    virtual bool showsLineNumbers() const = 0;
};

// Payloads that add headers to a request whose body they are.
class HeaderPayload
{
public:
    virtual ~HeaderPayload() = default;
    virtual QList<Header> headers() const = 0;
};

// The text form of a payload's data where a kind gives none of its own.
template <typename T> QString describePayloadData(const T &data)
{
    if constexpr (std::is_same_v<T, bool>)
        return data ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_convertible_v<const T &, QString>)
        return QString(data);
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(data);
    else if constexpr (QTypeTraits::has_ostream_operator_v<QDebug, T>) {
        QString text;
        QDebug(&text).noquote().nospace() << data;
        return text;
    } else
        return QString::fromLatin1(typeid(T).name());
}

// Base of the payload kinds: holds the data and gives every answer a default.
template <typename T> class Payload : public PayloadType
{
public:
    explicit Payload(T data) : m_data(std::move(data)) {}

    const T &data() const { return m_data; }
    void setData(T data) { m_data = std::move(data); }

    // The data as text when it is a string, else "Invalid String"; options are ignored.
    AttributedText render(const TextAttributes &attributes,
                          const PayloadFormattingOptions &) const override
    {
        QString text;
        if constexpr (std::is_same_v<T, QString>)
            text = m_data;
        else
            text = QStringLiteral("Invalid String");
        return AttributedText(text, attributes.character, attributes.paragraph);
    }
    // Kinds that cannot be exported succeed without creating a file.
    void write(const QString &, bool) const override {}
    QString suggestedFileName() const override
    {
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
               QStringLiteral(".dat");
    }
    QString text() const override { return describePayloadData(m_data); }
    ContentType contentType() const override { return ContentType::Text; }
    std::optional<DocumentLang> language() const override { return std::nullopt; }
    std::optional<Previewable> preview() const override { return std::nullopt; }
    QString bodyText() const override { return {}; }
    QStringList curlArguments() const override { return {}; }
    bool showsLineNumbers() const override { return false; }

private:
    T m_data;
};

} // namespace ulvo
