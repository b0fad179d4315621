#pragma once

#include "panels/GridProperties.h"
#include "panels/LabelTextFieldDelegate.h"

#include <QCheckBox>
#include <QPointer>
#include <QString>

#include <memory>

class QLineEdit;

namespace ulvo {

class Node;
class OptionHolder;
class UIPropertyHelper;

// The base of every node panel: binds the panel to one node of one project (both held weakly)
// and builds the node section at the top (label field, "kind~id", documentation button, Enabled
// check box). A kind's panel overrides configure() to add its own rows:
//
//     void configure(const std::shared_ptr<Inspectable> &object,
//                    const std::shared_ptr<Project> &project) override
//     {
//         const auto node = std::dynamic_pointer_cast<HashNode>(object);
//         if (!node)
//             return;
//         setMainSectionTitle(QStringLiteral("Hash"));
//         DefaultGridProperties::configure(object, project); // node section
//         UIPropertyHelper *binder = bind(node->options());
//         addSeparator();
//         OptionGrid *grid = addGrid();
//         grid->addRow(QStringLiteral("Key"), binder->textField(...));
//     }
//
// Every write goes to the model at once and is reported with documentEdited(), except the
// Enabled check box: its toggle tells only the property's observers (the canvas posts
// enableStateChanged when it toggles nodes, and every panel on screen follows it).
//
// A panel whose node has gone (deleted while shown) hides its sections the next time it is
// drawn or acted on; its controls then write nowhere, because everything they write to is held
// weakly.
class DefaultGridProperties : public GridProperties
{
    Q_OBJECT

public:
    explicit DefaultGridProperties(QWidget *parent = nullptr);
    ~DefaultGridProperties() override;

    // Calls configure(), so a kind's override runs.
    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) final;
    // For a node: keeps the project and the node weakly and adds the node section. Any other
    // object leaves the panel untouched.
    virtual void configure(const std::shared_ptr<Inspectable> &object,
                           const std::shared_ptr<Project> &project);
    // Appends the node section of the stored node to the stack.
    void addNodeSection();

    std::shared_ptr<Project> project() const { return m_project.lock(); }
    std::shared_ptr<Node> node() const { return m_node.lock(); }
    const QString &mainSectionTitle() const { return m_mainSectionTitle; }
    void setMainSectionTitle(const QString &title) { m_mainSectionTitle = title; }
    LabelTextFieldDelegate *labelTextFieldDelegate() const { return m_labelTextFieldDelegate; }
    QCheckBox *enabledCheckbox() const { return m_enabledCheckbox; }

    // A binder of option controls to `holder`, owned by the panel; each change it writes is
    // reported with documentEdited().
    UIPropertyHelper *bind(const std::shared_ptr<OptionHolder> &holder);

    // False once the panel noticed that its node is gone and hid its sections.
    bool isShowingNode() const;

    // Actions of the node section.
    void enableNode();
    void enabledStateChanged();
    void showDocumentation();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Hides the sections when the node has gone; says whether the node is still there. Panels
    // call it before writing what is not bound through bind().
    bool checkNode();

private:
    bool nodeIsGone() const;

    std::weak_ptr<Project> m_project;
    std::weak_ptr<Node> m_node;
    // Set once configure() took a node: a panel not yet configured has no node to lose.
    bool m_boundToNode = false;
    QString m_mainSectionTitle = QStringLiteral("Node");
    QPointer<LabelTextFieldDelegate> m_labelTextFieldDelegate;
    QPointer<QCheckBox> m_enabledCheckbox;
};

} // namespace ulvo
