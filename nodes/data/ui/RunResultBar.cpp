/*
 * Lays out a message and two buttons and passes their clicks on as the bar's own signals; a click
 * neither hides the bar nor changes any data here.
 */
#include "nodes/data/ui/RunResultBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ulvo {

RunResultBar::RunResultBar(const QString &what, QWidget *parent)
    : QWidget(parent),
      m_message(new QLabel(QStringLiteral("A run replaced the %1. Your edits are kept here but "
                                          "not stored.")
                               .arg(what))),
      m_load(new QPushButton(QStringLiteral("Load Run Result"))),
      m_keep(new QPushButton(QStringLiteral("Store My Edits")))
{
    setObjectName(QStringLiteral("runResultBar"));
    m_message->setObjectName(QStringLiteral("runResultMessage"));
    m_message->setWordWrap(true);
    m_load->setObjectName(QStringLiteral("loadRunResultButton"));
    m_keep->setObjectName(QStringLiteral("keepEditsButton"));
    // Without auto-fill the background role below would not be painted.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    // The layout makes the bar parent of these widgets, created without one, so they are deleted
    // with it.
    layout->addWidget(m_message, 1);
    layout->addWidget(m_load);
    layout->addWidget(m_keep);
    connect(m_load, &QPushButton::clicked, this, &RunResultBar::loadRunResult);
    connect(m_keep, &QPushButton::clicked, this, &RunResultBar::keepEdits);
    // Hidden explicitly, so showing the parent does not reveal it.
    hide();
}

} // namespace ulvo
