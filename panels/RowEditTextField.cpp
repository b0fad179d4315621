#include "panels/RowEditTextField.h"

#include "editor/MustacheTokenizer.h"
#include "panels/MustacheHighlight.h"
#include "panels/UlvoTextField.h"
#include "platform/theme/NamedColors.h"

#include <QSyntaxHighlighter>
#include <QTextDocument>

namespace ulvo {

namespace {

// Marks template tokens through the layout's formats, which never enter the undo history.
class TokenHighlighter : public QSyntaxHighlighter
{
public:
    TokenHighlighter(QTextDocument *document, const QFont &font)
        : QSyntaxHighlighter(document), m_format(MustacheHighlight::tokenFormat(font))
    {
        m_format.setBackground(NamedColors::color(QStringLiteral("systemBlue")));
    }

protected:
    void highlightBlock(const QString &text) override
    {
        for (const LHighlightToken &token : MustacheTokenizer::tokenize(text))
            setFormat(int(token.range.location), int(token.range.length), m_format);
    }

private:
    QTextCharFormat m_format;
};

} // namespace

RowEditTextField::RowEditTextField(const QList<OptionFlag> &flags, QWidget *parent)
    : QTextEdit(parent), m_flags(flags)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setViewportMargins(2, verticalInset, 2, verticalInset);
    if (OptionFlag::has(flags, OptionFlag::variable))
        new TokenHighlighter(document(), font());
}

void RowEditTextField::setText(const QString &text)
{
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

int RowEditTextField::rowHeight(const QString &text, const QFont &font, qreal width, int minimum)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setTextWidth(qMax<qreal>(1, width));
    document.setPlainText(text);
    return qMax(minimum, qCeil(document.size().height()) + 2 * verticalInset);
}

void RowEditTextField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    moveCursor(QTextCursor::End);
}

SecureRowEditTextField::SecureRowEditTextField(QWidget *parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setFrame(false);
}

QVariant SecureRowEditTextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (UlvoTextField::isTextQuery(query))
        return QString();
    return QLineEdit::inputMethodQuery(query);
}

void SecureRowEditTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    deselect();
    end(false);
}

} // namespace ulvo
