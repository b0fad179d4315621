#pragma once

#include "nodes/transform/HashNode.h"
#include "panels/DefaultGridProperties.h"
#include "panels/OptionGrid.h"
#include "panels/UlvoTextField.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPointer>

namespace ulvo {

class UIPropertyHelper;

// The Hash node's panel: the algorithm, chosen from a menu of two submenus ("Digest (Hash)" and
// "HMAC") whose first item stands for the current choice (SHA-384 is listed as "SHA384" and
// "HMACSHA384", whatever its stored case name); the HMAC key, shown for HMACs only;
// the output encoding; and, for hexadecimal output, upper case. Every choice is stored at once.
//
// The key is a secret: masked, stored sealed in the node's option holder at every keystroke, and
// trimmed of surrounding white space when its edit ends or the panel commits (before a run, a
// save, and when it is hidden). A key the user did not touch is left as stored.
//
// Object names: "algorithmPopUp" (its menu "algorithmMenu"), the key field is named after its
// option key, "encodingPopUp", "uppercaseCheckbox".
class HashNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    // The encodings offered, in order; URL encoding is not one (a stored one selects nothing).
    static const QList<EncodingMode> encodingModes;

    explicit HashNodeProperties(QWidget *parent = nullptr);
    ~HashNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
    void commitEdits() override;

    QComboBox *algorithmPopUp() const { return m_algorithmPopUp; }
    QMenu *algorithmMenu() const { return m_algoMenu; }
    UlvoTextField *keyField() const { return m_keyField; }
    QComboBox *encodingPopUp() const { return m_encodingPopUp; }
    QCheckBox *uppercaseCheckbox() const { return m_uppercaseCheckbox; }
    bool keyRowShown() const { return !m_keyRow.isHidden(); }
    bool uppercaseRowShown() const { return !m_uppercaseRow.isHidden(); }

    // The user chose `item` of the algorithm menu.
    void algoItemSelected(QAction *item);

private:
    QMenu *makeAlgorithmMenu(HashAglorithm current);
    void selectEncoding(int index);
    void uppercaseToggle(bool on);
    void trimKey();
    // Applies `change` to a copy of the node's settings and stores it when it returns true.
    template <typename Change> bool store(Change &&change);

    std::weak_ptr<HashProperty> m_property;
    UIPropertyHelper *m_binder = nullptr;
    QPointer<QComboBox> m_algorithmPopUp;
    QPointer<QMenu> m_algoMenu;
    QPointer<UlvoTextField> m_keyField;
    QPointer<QComboBox> m_encodingPopUp;
    QPointer<QCheckBox> m_uppercaseCheckbox;
    GridRow m_keyRow;
    GridRow m_uppercaseRow;
    // Set from the user's first keystroke in the key field: only a typed key is trimmed.
    bool m_keyTyped = false;
};

} // namespace ulvo
