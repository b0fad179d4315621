#include "nodes/request/ui/GraphQLSchemaInspector.h"

#include "editor/ui/EditorFindBar.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorRuler.h"
#include "editor/ui/EditorView.h"
#include "panels/TextViewOutputBar.h"
#include "platform/theme/NamedImages.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace ulvo {

namespace {

QToolButton *makeBarButton(const QString &image, const QString &tip, const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(QIcon(QPixmap::fromImage(NamedImages::image(image))));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

GraphQLSchemaInspector::GraphQLSchemaInspector(Document schema, QWidget *parent)
    : QWidget(parent), m_schema(std::move(schema))
{
    setObjectName(QStringLiteral("graphQLSchemaInspector"));
    m_textView = EditorView::makeCodeEditorView();
    m_textView->setObjectName(QStringLiteral("schemaTextView"));
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_editorManager = new EditorManager(DocumentLang::Text, m_textView);
    auto *ruler = new EditorRuler(m_textView);
    m_editorManager->setRuler(ruler);
    m_findBar = new EditorFindBar(m_textView);
    m_findBar->hide();

    auto *editorArea = new QWidget;
    auto *editorRow = new QHBoxLayout;
    editorRow->setContentsMargins(0, 0, 0, 0);
    editorRow->setSpacing(0);
    editorRow->addWidget(ruler);
    editorRow->addWidget(m_textView, 1);
    auto *editorColumn = new QVBoxLayout(editorArea);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->setSpacing(0);
    editorColumn->addLayout(editorRow, 1);
    editorColumn->addWidget(m_findBar);
    editorArea->setMinimumSize(600, 600);

    auto *bar = new TextViewOutputBar;
    bar->setFixedHeight(32);
    m_wrapButton = makeBarButton(QStringLiteral("wrap"), QStringLiteral("Wrap lines"),
                                 QStringLiteral("wrapButton"));
    m_wrapButton->setCheckable(true);
    m_wrapButton->setChecked(true);
    connect(m_wrapButton, &QToolButton::toggled, this, &GraphQLSchemaInspector::toggleWrap);
    m_findButton = makeBarButton(QStringLiteral("lookingGlass"), QStringLiteral("Find"),
                                 QStringLiteral("findButton"));
    connect(m_findButton, &QToolButton::clicked, this, &GraphQLSchemaInspector::findInText);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 20, 0);
    barRow->setSpacing(20);
    barRow->addStretch(1);
    barRow->addWidget(m_wrapButton);
    barRow->addWidget(m_findButton);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(editorArea, 1);
    root->addWidget(bar);
    load(m_schema);
}

void GraphQLSchemaInspector::load(const Document &document)
{
    m_editorManager->setLanguage(document.language);
    const bool complete = OptionFlag::has(document.flags, OptionFlag::variable);
    m_editorManager->setAutoCompleteEnabled(complete);
    m_textView->setEnableAutoComplete(complete);
    m_textView->setAutoPair(OptionFlag::has(document.flags, OptionFlag::autoPair));
    m_textView->setPlainText(document.body);
    m_editorManager->setWrapping(m_wrapping);
    m_editorManager->requestFullHighlight();
}

void GraphQLSchemaInspector::toggleWrap()
{
    m_wrapping = m_wrapButton->isChecked();
    m_editorManager->setWrapping(m_wrapping);
}

void GraphQLSchemaInspector::findInText()
{
    m_findBar->setFixedHeight(32);
    m_findBar->open();
}

} // namespace ulvo
