#pragma once

#include "records/Document.h"

#include <QWidget>

class QToolButton;

namespace ulvo {

class EditorFindBar;
class EditorManager;
class EditorView;

// The schema window's content: the schema text, read-only and highlighted, with line numbers, a
// wrap toggle (on at first) and a find bar. It only shows the document it is given.
class GraphQLSchemaInspector : public QWidget
{
    Q_OBJECT

public:
    explicit GraphQLSchemaInspector(Document schema, QWidget *parent = nullptr);

    EditorView *textView() const { return m_textView; }
    EditorManager *editorManager() const { return m_editorManager; }
    EditorFindBar *findBar() const { return m_findBar; }
    QToolButton *wrapButton() const { return m_wrapButton; }
    QToolButton *findButton() const { return m_findButton; }
    bool wrapping() const { return m_wrapping; }

    void toggleWrap();
    void findInText();

private:
    void load(const Document &document);

    Document m_schema;
    EditorView *m_textView = nullptr;
    EditorManager *m_editorManager = nullptr;
    EditorFindBar *m_findBar = nullptr;
    QToolButton *m_wrapButton = nullptr;
    QToolButton *m_findButton = nullptr;
    bool m_wrapping = true;
};

} // namespace ulvo
