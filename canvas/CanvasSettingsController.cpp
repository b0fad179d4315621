#include "canvas/CanvasSettingsController.h"

#include "canvas/CanvasHost.h"
#include "canvas/NodeView.h"
#include "canvas/Selectable.h"
#include "graph/Node.h"
#include "graph/Notifications.h"
#include "graph/TypedProperties.h"
#include "panels/Labels.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ulvo {

namespace {

QPushButton *makeSideButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFixedSize(180, 26);
    return button;
}

// The style gives every push button with a title at least 80 pixels; this one may be as narrow
// as its title, as a compact toolbar button is. Beside a label in a narrow inspector, the
// buttons give up their spare width before the label loses any of its text.
void letNarrowToTitle(QPushButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QStyle *style = button->style();
    const int frame = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                      2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    button->setMinimumWidth(
        std::min(button->sizeHint().width(),
                 button->fontMetrics().horizontalAdvance(button->text()) + frame));
}

} // namespace

CanvasSettingsController::CanvasSettingsController(CanvasHost &host, QWidget *parent)
    : QWidget(parent), m_host(host), m_enableButton(new QPushButton(tr("enable"), this)),
      m_disableButton(new QPushButton(tr("disable"), this)),
      m_projectSettingsButton(makeSideButton(tr("Project Settings"), this)),
      m_environmentVariablesButton(makeSideButton(tr("Environment Variables"), this))
{
    setObjectName(QStringLiteral("CanvasSettingsController"));
    m_enableButton->setObjectName(QStringLiteral("enableSelection"));
    m_disableButton->setObjectName(QStringLiteral("disableSelection"));
    m_projectSettingsButton->setObjectName(QStringLiteral("openProjectSettings"));
    m_environmentVariablesButton->setObjectName(QStringLiteral("openEnvironmentVariables"));
    // A click leaves the focus on the canvas, so its keys and the document's Undo go on working
    // there; Tab still reaches the buttons.
    for (QPushButton *button :
         {m_enableButton, m_disableButton, m_projectSettingsButton, m_environmentVariablesButton})
        button->setFocusPolicy(Qt::TabFocus);
    connect(m_enableButton, &QPushButton::clicked, this, [this] { setSelectionEnabled(true); });
    connect(m_disableButton, &QPushButton::clicked, this, [this] { setSelectionEnabled(false); });
    connect(m_projectSettingsButton, &QPushButton::clicked, this,
            [this] { m_host.openProjectSettings(); });
    connect(m_environmentVariablesButton, &QPushButton::clicked, this,
            [this] { m_host.openConfigurationsEditor(); });
    updateSheetButtons();
    styleSheetButtons();
    // Named colours follow the desktop, which tells of a switch between light and dark this way.
    connect(&Notifications::shared(), &Notifications::interfaceThemeChanged, this,
            &CanvasSettingsController::styleSheetButtons);

    QLabel *header =
        makeLabel(QStringLiteral("CANVAS"), Fonts::systemFont(12, Fonts::Weight::Bold), false);

    letNarrowToTitle(m_enableButton);
    letNarrowToTitle(m_disableButton);
    auto *selectionRow = new QHBoxLayout;
    selectionRow->addWidget(makeLabel(tr("Selection"), Fonts::systemFont(12), true));
    selectionRow->addWidget(m_enableButton);
    selectionRow->addWidget(m_disableButton);
    selectionRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 10);
    layout->setSpacing(14);
    layout->addWidget(header);
    layout->addLayout(selectionRow);
    layout->addSpacing(20);
    layout->addWidget(m_projectSettingsButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_environmentVariablesButton, 0, Qt::AlignHCenter);
    layout->addStretch();

    updateSelectionButtons({});
}

void CanvasSettingsController::updateSelectionButtons(const QList<Selectable *> &selection)
{
    m_nodeViews.clear();
    for (Selectable *item : selection) {
        if (NodeView *view = item->asNodeView())
            m_nodeViews.append(view);
    }
    m_enableButton->setEnabled(!m_nodeViews.isEmpty());
    m_disableButton->setEnabled(!m_nodeViews.isEmpty());
}

void CanvasSettingsController::setSelectionEnabled(bool enabled)
{
    bool changed = false;
    for (const QPointer<NodeView> &view : std::as_const(m_nodeViews)) {
        const std::shared_ptr<Node> node = view ? view->node() : nullptr;
        if (!node)
            continue;
        if (const auto property = node->property<BooleanProperty>(Node::enabledKey)) {
            changed = changed || property->value() != enabled;
            property->setValue(enabled);
        }
    }
    // The flag is saved with the node: a document that does not know it changed would neither
    // autosave it nor ask before closing.
    if (changed)
        m_host.documentEdited();
}

void CanvasSettingsController::updateSheetButtons()
{
    m_projectSettingsButton->setEnabled(m_host.offers(CanvasHost::Feature::ProjectSettings));
    m_environmentVariablesButton->setEnabled(
        m_host.offers(CanvasHost::Feature::ConfigurationsEditor));
}

void CanvasSettingsController::styleSheetButtons()
{
    // Wide flat buttons with a thin rounded outline, grey while pressed: the look of the buttons
    // down the side of the inspector.
    const auto hex = [](const char *name) {
        return NamedColors::color(QLatin1String(name)).name(QColor::HexArgb);
    };
    const QString style =
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                       "border-radius: 6px; } QPushButton:pressed { background: %3; } "
                       "QPushButton:disabled { color: %4; }")
            .arg(hex("controlTextColor"), hex("secondaryLabelColor"), hex("lightGray"),
                 hex("disabledControlTextColor"));
    for (QPushButton *button : {m_projectSettingsButton, m_environmentVariablesButton})
        button->setStyleSheet(style);
}

void CanvasSettingsController::showEvent(QShowEvent *event)
{
    // The panel may be made while its window is still being built, before the host can tell
    // which windows it offers.
    updateSheetButtons();
    QWidget::showEvent(event);
}

} // namespace ulvo
