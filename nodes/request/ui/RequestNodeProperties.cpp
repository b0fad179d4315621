#include "nodes/request/ui/RequestNodeProperties.h"

#include "editor/EditorToolbarOptions.h"
#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "nodes/request/RequestNode.h"
#include "nodes/request/RequestOptionKeys.h"
#include "panels/LineSeparator.h"
#include "panels/ManagedEditorStore.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int urlEditorMinHeight = 140;

EditorToolbarOptions urlToolbarOptions(const QList<OptionFlag> &fieldFlags)
{
    EditorToolbarOptions options;
    options.label = QStringLiteral("URL");
    options.options = {};
    // The editor highlights the URL as plain text; nothing reads the toolbar's language.
    options.languages = {DocumentLang::HTML};
    options.encodings = {StringEncoding::utf8};
    options.lineEndings = {DocumentLineEnding::LF, DocumentLineEnding::CR,
                           DocumentLineEnding::CRLF};
    options.setFlags = fieldFlags;
    options.enabledFlags = {OptionFlag::variable, OptionFlag::autoPair};
    options.shouldDrawTopSeparator = true;
    options.allowAdditionalLanguages = false;
    return options;
}

} // namespace

const QStringList RequestNodeProperties::methodNames = [] {
    QStringList names;
    for (int raw = 0; raw < kQvHttpMethodCount; ++raw)
        names.append(presentation(*qvHttpMethodFromRawValue(raw)).name);
    return names;
}();

RequestNodeProperties::RequestNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

RequestNodeProperties::~RequestNodeProperties() = default;

void RequestNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                      const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<RequestNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<RequestNodeProperty> property = node->requestProperty();
    m_property = property;
    buildRequestSection(property->value());
}

void RequestNodeProperties::buildRequestSection(const RequestPropertyWrapper &wrapper)
{
    UIPropertyHelper *binder = bind(wrapper.options);

    m_methodPopUp = new QComboBox;
    m_methodPopUp->setObjectName(QStringLiteral("methodPopUp"));
    m_methodPopUp->addItems(methodNames);
    m_methodPopUp->setCurrentText(presentation(wrapper.method).name);
    connect(m_methodPopUp, &QComboBox::activated, this, &RequestNodeProperties::methodDidChange);

    m_customMethodField =
        binder->textField(RequestOptions::customMethod, false, {}, QStringLiteral("Custom verb"));
    m_customMethodField->setMaximumWidth(100);
    m_customMethodField->setVisible(wrapper.method == QvHttpMethod::Custom);

    auto *methodRow = new QWidget;
    auto *methodLayout = new QHBoxLayout(methodRow);
    methodLayout->setContentsMargins(0, 0, 0, 0);
    methodLayout->addWidget(m_methodPopUp);
    methodLayout->addWidget(m_customMethodField);
    methodLayout->addStretch(1);

    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("Method"), methodRow);
    grid->addRow(QStringLiteral("Headers"),
                 binder->checkbox(RequestOptions::inferContentType,
                                  QStringLiteral("Infer Content-Type header")));
    grid->addRow(QString(), binder->checkbox(RequestOptions::sendDefaultHeaders,
                                             QStringLiteral("Include default headers")));

    m_urlEditor = makeURLEditor(wrapper);
    m_toolbar = new ManagedEditorToolbar(urlToolbarOptions(wrapper.fieldFlags));
    connect(m_toolbar, &ManagedEditorToolbar::flagsChanged, this,
            [this](const QList<OptionFlag> &flags) { flagsDidChange(flags); });

    auto *editorGrid = new QWidget;
    editorGrid->setObjectName(QStringLiteral("urlEditorGrid"));
    // As tall as the editor's text needs, not as the pane.
    editorGrid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *editorLayout = new QVBoxLayout(editorGrid);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    editorLayout->addWidget(m_toolbar);
    editorLayout->addWidget(m_urlEditor);
    editorLayout->addWidget(new LineSeparator);
    stack()->addWidget(editorGrid);

    if (m_editorManager)
        m_editorManager->requestFullHighlight();
}

AutoHeightEditorView *RequestNodeProperties::makeURLEditor(const RequestPropertyWrapper &wrapper)
{
    AutoHeightEditorView *editor = AutoHeightEditorView::makeEditorView();
    editor->setObjectName(QStringLiteral("urlEditor"));
    editor->setMinHeight(urlEditorMinHeight);
    editor->setFrameShape(QFrame::NoFrame);
    editor->document()->setDocumentMargin(10);
    editor->setPlainText(wrapper.url);
    editor->setAutoPair(OptionFlag::has(wrapper.fieldFlags, OptionFlag::autoPair));
    editor->setHeightConstraint(true);

    m_editorManager = new EditorManager(DocumentLang::Text, editor);
    const bool complete = OptionFlag::has(wrapper.fieldFlags, OptionFlag::variable);
    m_editorManager->setAutoCompleteEnabled(complete);
    editor->setEnableAutoComplete(complete);
    m_editorManager->setShouldIndent(false);

    // Connected after the stored text is in, so showing it writes nothing back.
    connect(editor, &QPlainTextEdit::textChanged, this, &RequestNodeProperties::urlTextDidChange);
    return editor;
}

void RequestNodeProperties::methodDidChange()
{
    const qsizetype index = methodNames.indexOf(m_methodPopUp->currentText());
    if (index < 0)
        return;
    const QvHttpMethod method = *qvHttpMethodFromRawValue(int(index));
    const bool written = write(m_property, [method](RequestNodeProperty &property) {
        RequestPropertyWrapper wrapper = property.value();
        wrapper.method = method;
        // The canvas view repaints its method badge only for a notification that asks for it.
        property.uiShouldRedrawMethod = true;
        property.setValue(std::move(wrapper));
        property.uiShouldRedrawMethod = false;
    });
    if (written)
        m_customMethodField->setVisible(method == QvHttpMethod::Custom);
}

bool RequestNodeProperties::storeURL(const QString &text)
{
    return write(m_property, [&text](RequestNodeProperty &property) {
        RequestPropertyWrapper wrapper = property.value();
        // The editor shows the stored URL with LF breaks: that alone is no edit.
        if (ManagedEditorStore::sameText(text, wrapper.url))
            return false;
        wrapper.url = text;
        property.setValue(std::move(wrapper));
        return true;
    });
}

void RequestNodeProperties::urlTextDidChange()
{
    if (m_urlEditor)
        storeURL(m_urlEditor->text());
}

void RequestNodeProperties::commitEdits()
{
    if (m_urlEditor)
        storeURL(m_urlEditor->text());
}

void RequestNodeProperties::flagsDidChange(const QList<OptionFlag> &flags)
{
    const bool written = write(m_property, [&flags](RequestNodeProperty &property) {
        RequestPropertyWrapper wrapper = property.value();
        wrapper.fieldFlags = flags;
        property.setValue(std::move(wrapper));
    });
    if (written && m_editorManager) {
        const bool complete = OptionFlag::has(flags, OptionFlag::variable);
        m_editorManager->setAutoCompleteEnabled(complete);
        m_urlEditor->setEnableAutoComplete(complete);
        m_editorManager->requestFullHighlight();
        m_urlEditor->setAutoPair(OptionFlag::has(flags, OptionFlag::autoPair));
    }
}

} // namespace ulvo
