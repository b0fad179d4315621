/*
 * Builds the port help panel and keeps its height matched to what it shows. show() fills in the
 * port's type, help text and node; showLinkValidity() asks checkLinkDrop() for a verdict and turns
 * it into a dot colour, a short text and a reason, and clearConnection() empties and hides that
 * part again. Each of these ends in fitHeight(), because hidden rows and wrapped text change the
 * height. Opacity is separate: setAlpha() and fadeTo() act on one effect that the constructor
 * starts at 0, so a new panel is transparent until one of them raises it.
 */
#include "canvas/PortHelperViewV2.h"

#include "canvas/LinkDropCheck.h"
#include "editor/ui/TruncatingLabel.h"
#include "graph/Node.h"
#include "graph/Port.h"
#include "graph/PortMetaSig.h"
#include "panels/IDFieldWrapper.h"
#include "panels/Labels.h"
#include "platform/markdown/MarkdownPresets.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace ulvo {

// Styled help text laid out to the panel's width; its height follows the text.
class HelpTextView : public QWidget
{
public:
    explicit HelpTextView(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

    void setText(const AttributedText &text)
    {
        // The document is new for each text, so its margin and width are set again. With no margin
        // its height is that of the text alone, and the panel's layout does the spacing.
        m_document = text.toDocument();
        m_document->setDocumentMargin(0);
        m_document->setTextWidth(width());
        updateGeometry();
        update();
    }
    QString plainText() const { return m_document ? m_document->toPlainText() : QString(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (!m_document)
            return 0;
        // Measuring lays out the same document that gets painted, at the width asked about;
        // resizeEvent() sets the real width again.
        m_document->setTextWidth(width);
        // Rounded up, since a dropped fraction would clip the last line: 41.2 becomes 42.
        return int(std::ceil(m_document->size().height()));
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_document)
            m_document->setTextWidth(width());
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_document)
            return;
        QPainter painter(this);
        m_document->drawContents(&painter);
    }

private:
    std::unique_ptr<QTextDocument> m_document;
};

namespace {

QLabel *makeLabel(const QFont &font, bool selectable, QWidget *parent)
{
    // The ulvo:: qualifier is needed: an unqualified call would find this helper itself, which
    // takes other arguments.
    QLabel *label = ulvo::makeLabel(QString(), font, selectable);
    label->setParent(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, NamedColors::color(QStringLiteral("labelColor")));
    label->setPalette(palette);
    return label;
}

} // namespace

LinkValidityNotifier::LinkValidityNotifier(QWidget *parent) : QWidget(parent)
{
    setFixedSize(10, 10);
}

void LinkValidityNotifier::setState(ValidityState state)
{
    m_state = state;
    update();
}

void LinkValidityNotifier::paintEvent(QPaintEvent *)
{
    const char *name = nullptr;
    switch (m_state) {
    case ValidityState::valid:
        name = "systemGreen";
        break;
    case ValidityState::invalid:
        name = "systemRed";
        break;
    case ValidityState::canBeReplaced:
        name = "systemOrange";
        break;
    case ValidityState::inactive:
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NamedColors::color(QLatin1String(name)));
    painter.drawEllipse(rect());
}

std::optional<PortHelperPosition> portHelperPositionFromRawValue(int raw)
{
    // Raw values from 0 to 3 match the enumerators; -1 or 4 gives none, so a number outside the
    // range never becomes a position.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return PortHelperPosition(raw);
}

QString portHelperPositionDescription(PortHelperPosition position)
{
    switch (position) {
    case PortHelperPosition::topleft:
        return QStringLiteral("Top left");
    case PortHelperPosition::topright:
        return QStringLiteral("Top right");
    case PortHelperPosition::bottomleft:
        return QStringLiteral("Bottom left");
    case PortHelperPosition::bottomright:
        return QStringLiteral("Bottom right");
    }
    return {};
}

PortHelperViewV2::PortHelperViewV2(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PortHelperViewV2"));
    // Clicks and drags pass through to the canvas below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the side margins of 20 this leaves 260 for each row, the width at which the help text
    // and the reason wrap.
    setFixedWidth(300);

    m_portHeader = makeLabel(Fonts::systemFont(16, Fonts::Weight::Bold), false, this);
    m_portDescription = new HelpTextView(this);
    m_portConnection = makeLabel(Fonts::systemFont(13, Fonts::Weight::SemiBold), false, this);
    m_linkValidityNotifier = new LinkValidityNotifier(this);
    m_portConnectionStack = new QWidget(this);
    auto *connectionRow = new QHBoxLayout(m_portConnectionStack);
    connectionRow->setContentsMargins(0, 0, 0, 0);
    connectionRow->setSpacing(4);
    connectionRow->addWidget(m_linkValidityNotifier, 0, Qt::AlignVCenter);
    connectionRow->addWidget(m_portConnection, 0, Qt::AlignVCenter);

    auto *headerRow = new QHBoxLayout;
    headerRow->addWidget(m_portHeader);
    headerRow->addStretch();
    headerRow->addWidget(m_portConnectionStack);

    m_nodeIdField = makeLabel(Fonts::systemFont(11, Fonts::Weight::SemiBold), true, this);
    m_nodeIdField->setObjectName(QStringLiteral("nodeIdField"));
    m_nodeIdField->setText(QStringLiteral("nodeId"));
    auto *idBox = new IDFieldWrapper(m_nodeIdField, this);
    // A long label gives way to the id, which variables name and people copy.
    m_nodeLabelField = new TruncatingLabel(Qt::ElideRight, this);
    m_nodeLabelField->setObjectName(QStringLiteral("nodeLabelField"));
    m_nodeLabelField->setFont(Fonts::systemFont(11, Fonts::Weight::SemiBold));
    QPalette labelPalette = m_nodeLabelField->palette();
    labelPalette.setColor(QPalette::WindowText,
                          NamedColors::color(QStringLiteral("secondaryLabelColor")));
    m_nodeLabelField->setPalette(labelPalette);
    m_nodeLabelField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_nodeLabelField->hide();
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(6);
    idRow->addStretch();
    idRow->addWidget(m_nodeLabelField, 1);
    idRow->addWidget(idBox);

    m_connectionReason = makeLabel(Fonts::systemFont(12, Fonts::Weight::Regular), false, this);
    m_connectionReason->setObjectName(QStringLiteral("connectionReason"));
    m_connectionReason->setWordWrap(true);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 10, 20, 14);
    stack->setSpacing(10);
    stack->addLayout(headerRow);
    stack->addWidget(m_connectionReason);
    stack->addWidget(m_portDescription);
    stack->addLayout(idRow);

    // The effect applies to the panel together with its children, so a fade dims them as one.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0.0);
    setGraphicsEffect(m_opacity);
    // Needs the layout and the connection widgets made above, since it hides those widgets and
    // calls fitHeight().
    clearConnection();
    fitHeight();
}

PortHelperViewV2::~PortHelperViewV2() = default;

void PortHelperViewV2::fitHeight()
{
    // The width is fixed; the height follows the content.
    resize(width(), layout()->totalHeightForWidth(width()));
}

// Fills in the text only: it neither makes the panel visible nor touches the connection part, and
// its name hides QWidget::show() for callers of this class. A port without a node gets an empty id
// and no label.
void PortHelperViewV2::show(const Port &port)
{
    m_portHeader->setText(portTypeTitle(port.portType()));
    m_portDescription->setText(portHelpAttributedString(PortMetaSig::documentation(port)));
    // The label is what the user calls the node; the id is what variables name it by.
    const std::shared_ptr<Node> node = port.node();
    // A label of only spaces trims to nothing and counts as none, so its field is hidden; "  Login
    // " shows as "Login".
    const QString label = node ? node->label().value_or(QString()).trimmed() : QString();
    m_nodeLabelField->setFullText(label);
    m_nodeLabelField->setVisible(!label.isEmpty());
    m_nodeIdField->setText(node ? node->id() : QString());
    fitHeight();
}

LinkValidityNotifier::ValidityState
PortHelperViewV2::showLinkValidity(const Project &project, const std::shared_ptr<Port> &from,
                                   const std::shared_ptr<Port> &to)
{
    using State = LinkValidityNotifier::ValidityState;
    m_portConnectionStack->setVisible(true);
    State state = State::invalid;
    QString text = QStringLiteral("Invalid");
    const LinkDropVerdict verdict = checkLinkDrop(project, from, to);
    switch (verdict.kind) {
    case LinkDropVerdict::Kind::Valid:
        state = State::valid;
        text = QStringLiteral("Valid");
        break;
    case LinkDropVerdict::Kind::ReplacesCurrent:
        state = State::canBeReplaced;
        text = QStringLiteral("Replaces current link");
        break;
    case LinkDropVerdict::Kind::Invalid:
        break;
    }
    m_linkValidityNotifier->setState(state);
    m_portConnection->setText(text);
    // An empty reason is hidden, so neither its line nor the spacing of 10 beside it is left in
    // the panel.
    m_connectionReason->setText(verdict.reason);
    m_connectionReason->setVisible(!verdict.reason.isEmpty());
    fitHeight();
    return state;
}

void PortHelperViewV2::clearConnection()
{
    // The texts are emptied as well as hidden, so connectionText() and connectionReason() return
    // nothing once this has run.
    m_portConnection->clear();
    m_connectionReason->clear();
    m_connectionReason->setVisible(false);
    m_linkValidityNotifier->setState(LinkValidityNotifier::ValidityState::inactive);
    m_portConnectionStack->setVisible(false);
    fitHeight();
}

QString PortHelperViewV2::header() const
{
    return m_portHeader->text();
}

QString PortHelperViewV2::descriptionText() const
{
    return m_portDescription->plainText();
}

QString PortHelperViewV2::nodeId() const
{
    return m_nodeIdField->text();
}

QString PortHelperViewV2::nodeLabel() const
{
    return m_nodeLabelField->fullText();
}

QString PortHelperViewV2::connectionText() const
{
    return m_portConnection->text();
}

QString PortHelperViewV2::connectionReason() const
{
    return m_connectionReason->text();
}

bool PortHelperViewV2::connectionShown() const
{
    // isVisible() would also be false while the panel itself is not shown; isHidden() tells
    // whether this row was hidden.
    return !m_portConnectionStack->isHidden();
}

LinkValidityNotifier::ValidityState PortHelperViewV2::validity() const
{
    return m_linkValidityNotifier->state();
}

double PortHelperViewV2::alpha() const
{
    return m_opacity->opacity();
}

void PortHelperViewV2::fadeTo(double alpha)
{
    // With no start value the fade begins at the current opacity, so one that sets out at 0.6
    // moves on from 0.6 without a jump. The animation deletes itself when it stops.
    auto *animation = new QPropertyAnimation(m_opacity, "opacity", this);
    animation->setEndValue(alpha);
    animation->setDuration(150);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PortHelperViewV2::setAlpha(double alpha)
{
    m_opacity->setOpacity(alpha);
}

// The panel lets mouse events through and gets none itself, so the caller has to report the
// pointer.
void PortHelperViewV2::setMouseOver(bool over)
{
    // Repeated reports of the same state are dropped, so pointer moves don't start a new fade each
    // time.
    if (over == m_mouseOver)
        return;
    m_mouseOver = over;
    if (!m_panelVisible)
        return;
    // Only a fully opaque panel dims. If the pointer arrives during a fade, at 0.7 say, nothing
    // starts; leaving fades to 1 from whatever opacity there is.
    if (over && alpha() == 1.0)
        fadeTo(0.2);
    else if (!over)
        fadeTo(1.0);
}

void PortHelperViewV2::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, NamedColors::color(QStringLiteral("portHelperBackgroundColor")));
}

} // namespace ulvo
