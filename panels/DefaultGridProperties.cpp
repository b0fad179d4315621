#include "panels/DefaultGridProperties.h"

#include "graph/Node.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "panels/IDFieldWrapper.h"
#include "panels/LabelTextFieldDelegate.h"
#include "panels/Labels.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {

QLineEdit *makeLabelField(const Node &node)
{
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("nodeLabelField"));
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setFont(Fonts::systemFont(19, Fonts::Weight::SemiBold));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, NamedColors::color(QStringLiteral("textColor")));
    palette.setColor(QPalette::PlaceholderText,
                     NamedColors::color(QStringLiteral("secondaryLabelColor")));
    field->setPalette(palette);
    field->setPlaceholderText(nodeTypeName(node.nodeType()).toUpper());
    field->setText(node.label().value_or(QString()).trimmed());
    return field;
}

// The node section's top line: the label field, the id frame and the documentation button. The
// id frame takes at most half of the room the two share, so in a narrow inspector the name keeps
// a usable width and the id gives up its kind (it elides from the left) instead; once the id is
// down to itself, the gaps between them narrow too.
class NodeHeader : public QWidget
{
public:
    NodeHeader(QWidget *labelField, QWidget *idFrame, QWidget *button)
        : m_idFrame(idFrame), m_button(button)
    {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(wideGap);
        m_layout->addWidget(labelField, 1);
        m_layout->addWidget(idFrame);
        m_layout->addWidget(button);
    }

protected:
    // Only the gaps and a maximum follow the width, and both give room as the header narrows:
    // the header's minimum never keeps the inspector from narrowing.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int room = width() - m_button->sizeHint().width();
        const int idLeast = m_idFrame->minimumSizeHint().width();
        const int gap = (room - 2 * wideGap) / 2 < idLeast ? narrowGap : wideGap;
        if (m_layout->spacing() != gap)
            m_layout->setSpacing(gap);
        m_idFrame->setMaximumWidth(std::max(idLeast, (room - 2 * gap) / 2));
    }

private:
    static constexpr int wideGap = 20;
    static constexpr int narrowGap = 10;

    QHBoxLayout *m_layout = nullptr;
    QWidget *m_idFrame = nullptr;
    QWidget *m_button = nullptr;
};

} // namespace

DefaultGridProperties::DefaultGridProperties(QWidget *parent) : BoundGridProperties(parent)
{
    connect(&Notifications::shared(), &Notifications::enableStateChanged, this,
            &DefaultGridProperties::enabledStateChanged);
    stackView()->installEventFilter(this);
}

DefaultGridProperties::~DefaultGridProperties() = default;

void DefaultGridProperties::inspect(const std::shared_ptr<Inspectable> &object,
                                    const std::shared_ptr<Project> &project)
{
    configure(object, project);
}

void DefaultGridProperties::configure(const std::shared_ptr<Inspectable> &object,
                                      const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<Node>(object);
    if (!node)
        return;
    m_project = project;
    m_node = node;
    m_boundToNode = true;
    addNodeSection();
}

void DefaultGridProperties::addNodeSection()
{
    const auto node = m_node.lock();
    if (!node)
        return;
    const QString kind = nodeTypeName(node->nodeType()).toLower();

    // In a narrow inspector the kind gives way first, from the left; the id itself, which people
    // read and copy, always shows whole.
    auto *idLabel = new TruncatingLabel(Qt::ElideLeft);
    idLabel->setFont(Fonts::systemFont(12, Fonts::Weight::SemiBold));
    idLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    idLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    idLabel->setFullText(kind + QLatin1Char('~') + node->id());
    idLabel->setMinimumWidth(
        int(std::ceil(QFontMetricsF(idLabel->font())
                          .horizontalAdvance(QChar(0x2026) + QLatin1Char('~') + node->id()))));
    idLabel->setObjectName(QStringLiteral("nodeIdLabel"));
    idLabel->setToolTip(QStringLiteral("Node ID"));
    auto *idWrapper = new IDFieldWrapper(idLabel);
    idWrapper->setFixedHeight(24);

    auto *documentationButton = new QToolButton;
    documentationButton->setObjectName(QStringLiteral("documentationButton"));
    documentationButton->setIcon(
        QIcon(QPixmap::fromImage(NamedImages::image(QStringLiteral("doc")))));
    documentationButton->setAutoRaise(true);
    documentationButton->setToolTip(QStringLiteral("Look up in documentation"));
    connect(documentationButton, &QToolButton::clicked, this,
            &DefaultGridProperties::showDocumentation);

    QLineEdit *labelField = makeLabelField(*node);
    m_labelTextFieldDelegate =
        new LabelTextFieldDelegate(node->property<StringProperty>(Node::labelKey), labelField);
    connect(m_labelTextFieldDelegate, &LabelTextFieldDelegate::documentEdited, this,
            &InspectableController::documentEdited);

    auto *enabled = new QCheckBox(QStringLiteral("Enabled"));
    enabled->setObjectName(QStringLiteral("enabledCheckbox"));
    enabled->setChecked(node->enabled());
    connect(enabled, &QCheckBox::clicked, this, &DefaultGridProperties::enableNode);

    auto *header = new NodeHeader(labelField, idWrapper, documentationButton);
    header->setFixedHeight(30);

    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("nodeSection"));
    auto *sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 10, 0, 10);
    sectionLayout->setSpacing(14);
    sectionLayout->addWidget(header);
    sectionLayout->addWidget(enabled, 0, Qt::AlignLeft);
    stack()->addWidget(section);

    m_enabledCheckbox = enabled;
}

bool DefaultGridProperties::isShowingNode() const
{
    return m_boundToNode && !stackView()->isHidden();
}

void DefaultGridProperties::enableNode()
{
    if (!checkNode())
        return;
    const auto property = node()->property<BooleanProperty>(Node::enabledKey);
    if (!property)
        return;
    // Setting the value tells the property's observers (the node's view on the canvas). The flag
    // is saved with the node and the toggle is not in the undo history, so the document must hear
    // of it: otherwise it is neither autosaved nor asked about on close, and is lost.
    property->setValue(!property->value());
    if (m_enabledCheckbox)
        m_enabledCheckbox->setChecked(property->value());
    emit documentEdited();
}

void DefaultGridProperties::enabledStateChanged()
{
    if (!checkNode())
        return;
    const auto property = node()->property<BooleanProperty>(Node::enabledKey);
    if (property && m_enabledCheckbox)
        m_enabledCheckbox->setChecked(property->value());
}

void DefaultGridProperties::showDocumentation()
{
    if (!checkNode())
        return;
    emit documentationRequested(QStringLiteral("/index/nodes/") +
                                nodeTypeName(node()->nodeType()).toLower());
}

bool DefaultGridProperties::eventFilter(QObject *watched, QEvent *event)
{
    // Any repaint of the panel's content (a control under the pointer, a keystroke, the pane
    // coming back) is a moment to notice that the node went away.
    if (watched == stackView() && event->type() == QEvent::Paint && m_boundToNode && nodeIsGone())
        QTimer::singleShot(0, this, &DefaultGridProperties::checkNode);
    return BoundGridProperties::eventFilter(watched, event);
}

bool DefaultGridProperties::checkNode()
{
    if (!m_boundToNode)
        return false;
    if (!nodeIsGone())
        return true;
    stackView()->hide();
    return false;
}

bool DefaultGridProperties::nodeIsGone() const
{
    // The undo stack or a canvas view may keep a removed node alive: what counts is whether the
    // project still holds it.
    const auto node = m_node.lock();
    const auto project = m_project.lock();
    return !node || !project || project->node(node->id()) != node;
}

} // namespace ulvo
