/*
 * Shows a node's hash settings as an algorithm menu, a key field, an encoding popup and a
 * checkbox, and writes each choice back on its own. configure reads the settings once to fill the
 * controls; after that the choice handlers go through store, which changes a fresh copy of the
 * settings, so one control never writes back an outdated value of another. The key takes a
 * separate path through the binder made from the settings' options. Which rows show depends on the
 * choices: the key on the algorithm, the checkbox on the encoding.
 */
#include "nodes/transform/ui/HashNodeProperties.h"

#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QVBoxLayout>

namespace ulvo {

namespace {

// makeAlgorithmMenu casts the numbers from 0 to one below this count to algorithms, so HMACSHA512
// must stay the last enumerator and the values must have no gaps.
constexpr int algorithmCount = int(HashAglorithm::HMACSHA512) + 1;
const char *const algorithmProperty = "hashAlgorithm";

// SHA-384 keeps the case name "SHA385" in project files; on screen it goes by its real name.
QString algorithmMenuTitle(HashAglorithm algorithm)
{
    switch (algorithm) {
    case HashAglorithm::SHA385:
        return QStringLiteral("SHA384");
    case HashAglorithm::HMACSHA385:
        return QStringLiteral("HMACSHA384");
    default:
        return hashAlgorithmTitle(algorithm);
    }
}

HashAglorithm algorithmOf(const QAction *item)
{
    return HashAglorithm(item->property(algorithmProperty).toInt());
}

// A popup whose list is the algorithm menu, with its submenus: it shows the current choice as
// its one item, drawn like every other popup of the panel.
class AlgorithmPopUp : public QComboBox
{
public:
    explicit AlgorithmPopUp(QMenu *menu) : m_menu(menu) {}

    // Opens the menu at the popup's lower left corner instead of the combo box's own list, which
    // holds just the one item.
    void showPopup() override
    {
        if (m_menu)
            m_menu->popup(mapToGlobal(QPoint(0, height())));
    }
    void hidePopup() override
    {
        if (m_menu)
            m_menu->hide();
    }

private:
    QPointer<QMenu> m_menu;
};

} // namespace

const QList<EncodingMode> HashNodeProperties::encodingModes = {EncodingMode::Base64,
                                                               EncodingMode::Hex};

HashNodeProperties::HashNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

HashNodeProperties::~HashNodeProperties()
{
    // The base takes the focus away as it goes, which ends the key's edit: this part of the
    // panel is gone by then.
    if (m_keyField)
        m_keyField->disconnect(this);
}

template <typename Change> bool HashNodeProperties::store(Change &&change)
{
    // change works on a copy, and false leaves the property unset, so picking the value already
    // stored is no write. The result tells the caller whether something was written.
    return write(m_property, [&change](HashProperty &property) {
        HashPropertyWrapper settings = property.value();
        if (!change(settings))
            return false;
        property.setValue(std::move(settings));
        return true;
    });
}

void HashNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<HashNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<HashProperty> property = node->hashProperty();
    m_property = property;
    const HashPropertyWrapper settings = property->value();
    m_binder = bind(settings.options);

    m_algoMenu = makeAlgorithmMenu(settings.algorithm);
    m_algorithmPopUp = new AlgorithmPopUp(m_algoMenu);
    m_algorithmPopUp->setObjectName(QStringLiteral("algorithmPopUp"));
    m_algorithmPopUp->addItem(algorithmMenuTitle(settings.algorithm));

    // The run uses the key exactly as stored, with no variables: the field offers no flags.
    m_keyField = m_binder->secretField(HashPropertyWrapper::secretKeyOption, false, {}, {});
    // textEdited comes from typing and not from setText, so filling in the stored key or trimming
    // it does not count as a touch.
    connect(m_keyField, &QLineEdit::textEdited, this, [this] { m_keyTyped = true; });
    connect(m_keyField, &QLineEdit::editingFinished, this, &HashNodeProperties::trimKey);

    m_encodingPopUp = new QComboBox;
    m_encodingPopUp->setObjectName(QStringLiteral("encodingPopUp"));
    for (const EncodingMode mode : encodingModes)
        m_encodingPopUp->addItem(encodingModeTitle(mode));
    // Base64 gives index 0 and Hex 1; a mode outside the list gives -1, which leaves the popup
    // with no current item.
    m_encodingPopUp->setCurrentIndex(int(encodingModes.indexOf(settings.encodingMode)));
    connect(m_encodingPopUp, &QComboBox::activated, this, &HashNodeProperties::selectEncoding);

    m_uppercaseCheckbox = new QCheckBox(QStringLiteral("Uppercase"));
    m_uppercaseCheckbox->setObjectName(QStringLiteral("uppercaseCheckbox"));
    m_uppercaseCheckbox->setChecked(settings.uppercase);
    connect(m_uppercaseCheckbox, &QCheckBox::clicked, this, &HashNodeProperties::uppercaseToggle);

    auto *grid = new OptionGrid;
    grid->addRow(QStringLiteral("Algorithm"), m_algorithmPopUp);
    m_keyRow = grid->addRow(QStringLiteral("Key"), m_keyField);
    grid->addRow(QStringLiteral("Encoding"), m_encodingPopUp);
    m_uppercaseRow = grid->addRow(QString(), m_uppercaseCheckbox);
    m_keyRow.setHidden(!isHmac(settings.algorithm));
    m_uppercaseRow.setHidden(settings.encodingMode != EncodingMode::Hex);
    auto *box = new QWidget;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 10, 0, 0);
    boxLayout->addWidget(grid);
    stack()->addWidget(box);
}

QMenu *HashNodeProperties::makeAlgorithmMenu(HashAglorithm current)
{
    auto *menu = new QMenu(QStringLiteral("Hash algorithm"), this);
    menu->setObjectName(QStringLiteral("algorithmMenu"));
    const auto makeItem = [this, current](QMenu *into, HashAglorithm algorithm) {
        QAction *item = into->addAction(algorithmMenuTitle(algorithm));
        item->setCheckable(true);
        item->setChecked(algorithm == current);
        item->setProperty(algorithmProperty, int(algorithm));
        connect(item, &QAction::triggered, this, [this, item] { algoItemSelected(item); });
        return item;
    };
    // Item 0 stands for the current choice.
    makeItem(menu, current);
    menu->addSeparator();
    QMenu *digests = menu->addMenu(QStringLiteral("Digest (Hash)"));
    digests->setObjectName(QStringLiteral("Digest (Hash) Menu"));
    QMenu *hmacs = menu->addMenu(QStringLiteral("HMAC"));
    hmacs->setObjectName(QStringLiteral("HMAC Menu"));
    for (int raw = 0; raw < algorithmCount; ++raw) {
        const auto algorithm = HashAglorithm(raw);
        makeItem(isHmac(algorithm) ? hmacs : digests, algorithm);
    }
    return menu;
}

void HashNodeProperties::algoItemSelected(QAction *item)
{
    if (!m_algoMenu || !item)
        return;
    const HashAglorithm algorithm = algorithmOf(item);
    // The submenus are found by the object names given in makeAlgorithmMenu. Both places must use
    // the same strings, or findChild returns null and the loop dereferences it.
    const QList<QMenu *> menus = {
        m_algoMenu, m_algoMenu->findChild<QMenu *>(QStringLiteral("Digest (Hash) Menu")),
        m_algoMenu->findChild<QMenu *>(QStringLiteral("HMAC Menu"))};
    // A checkable action flips when triggered, so choosing the checked item again would clear it;
    // setting all marks anew keeps the chosen item checked.
    for (QMenu *menu : menus) {
        for (QAction *action : menu->actions())
            action->setChecked(action == item);
    }
    // Item 0 takes over the title and value of the choice. After picking SHA384 in the digest
    // submenu, item 0 and the popup both read SHA384, while the stored value is the enumerator
    // SHA385.
    QAction *current = m_algoMenu->actions().constFirst();
    current->setText(item->text());
    current->setProperty(algorithmProperty, int(algorithm));
    current->setChecked(true);
    m_algorithmPopUp->setItemText(0, item->text());
    // Hiding the row leaves the stored key alone, so going back to an HMAC shows the same key
    // again.
    m_keyRow.setHidden(!isHmac(algorithm));
    store([algorithm](HashPropertyWrapper &settings) {
        if (settings.algorithm == algorithm)
            return false;
        settings.algorithm = algorithm;
        return true;
    });
}

void HashNodeProperties::selectEncoding(int index)
{
    if (index < 0 || index >= encodingModes.size())
        return;
    const EncodingMode mode = encodingModes.at(index);
    const bool written = store([mode](HashPropertyWrapper &settings) {
        if (settings.encodingMode == mode)
            return false;
        settings.encodingMode = mode;
        return true;
    });
    if (written)
        m_uppercaseRow.setHidden(mode != EncodingMode::Hex);
}

void HashNodeProperties::uppercaseToggle(bool on)
{
    store([on](HashPropertyWrapper &settings) {
        if (settings.uppercase == on)
            return false;
        settings.uppercase = on;
        return true;
    });
}

// Runs when the key's edit ends and again from commitEdits; a second pass finds nothing to trim
// and stops. A typed " abc " becomes "abc", and a key of blanks becomes empty.
void HashNodeProperties::trimKey()
{
    if (!m_keyTyped || !m_keyField)
        return;
    const QString trimmed = m_keyField->text().trimmed();
    if (trimmed == m_keyField->text())
        return;
    m_keyField->setText(trimmed);
    // setText emits no textEdited, so the binder is told of the shortened key directly.
    m_binder->textDidChange(m_keyField);
}

void HashNodeProperties::commitEdits()
{
    trimKey();
}

} // namespace ulvo
