#pragma once

#include "panels/BoundGridProperties.h"
#include "panels/LabelTextFieldDelegate.h"

#include <QCheckBox>
#include <QPointer>
#include <QString>

#include <memory>

class QLineEdit;

namespace ulvo {

class Node;

// The base of every node panel: binds the panel to one node of one project (both held weakly)
// and builds the node section at the top (label field, "kind~id", documentation button, Enabled
// check box). A kind's panel overrides configure() to add its own rows:
//
//     void configure(const std::shared_ptr<Inspectable> &object,
//                    const std::shared_ptr<Project> &project) override
//     {
//         const auto node = configureFor<HashNode>(object, project);
//         if (!node)
//             return;
//         UIPropertyHelper *binder = bind(node->options());
//         OptionGrid *grid = addGrid();
//         grid->addRow(QStringLiteral("Key"), binder->textField(HashOptions::key, ...));
//     }
//
// Every write goes to the model at once and is reported with documentEdited(). The Enabled check
// box's toggle also tells the property's observers but posts nothing (the canvas posts
// enableStateChanged when it toggles nodes, and every panel on screen follows it).
//
// A panel whose node has gone (deleted while shown) hides its sections the next time it is
// drawn or acted on; its controls then write nowhere: bound controls and write() ask the panel
// first, and everything they write to is held weakly.
class DefaultGridProperties : public BoundGridProperties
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

    // The start of a kind's configure(): for a node of class `Kind`, configures the base (the
    // node, the project and the node section) and appends a separator under it, then returns
    // the node. Any other object leaves the panel untouched and gives null.
    template <typename Kind>
    std::shared_ptr<Kind> configureFor(const std::shared_ptr<Inspectable> &object,
                                       const std::shared_ptr<Project> &project)
    {
        auto node = std::dynamic_pointer_cast<Kind>(object);
        if (!node)
            return nullptr;
        DefaultGridProperties::configure(object, project);
        addSeparator();
        return node;
    }

    std::shared_ptr<Project> project() const { return m_project.lock(); }
    std::shared_ptr<Node> node() const { return m_node.lock(); }
    LabelTextFieldDelegate *labelTextFieldDelegate() const { return m_labelTextFieldDelegate; }
    QCheckBox *enabledCheckbox() const { return m_enabledCheckbox; }

    // False once the panel noticed that its node is gone and hid its sections.
    bool isShowingNode() const;

    // Actions of the node section.
    void enableNode();
    void enabledStateChanged();
    void showDocumentation();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Hides the sections when the node has gone; says whether the node is still there.
    bool checkNode();
    bool canWrite() override { return checkNode(); }

private:
    bool nodeIsGone() const;

    std::weak_ptr<Project> m_project;
    std::weak_ptr<Node> m_node;
    // Set once configure() took a node: a panel not yet configured has no node to lose.
    bool m_boundToNode = false;
    QPointer<LabelTextFieldDelegate> m_labelTextFieldDelegate;
    QPointer<QCheckBox> m_enabledCheckbox;
};

} // namespace ulvo
