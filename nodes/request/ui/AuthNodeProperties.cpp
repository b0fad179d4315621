#include "nodes/request/ui/AuthNodeProperties.h"

#include "nodes/request/AuthNode.h"
#include "nodes/request/ui/AuthController.h"
#include "panels/LineSeparator.h"
#include "panels/OptionGrid.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace ulvo {

const QStringList AuthNodeProperties::schemeTitles = {
    QStringLiteral("Basic"), QStringLiteral("Digest"), QStringLiteral("Bearer token")};

AuthNodeProperties::AuthNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

AuthNodeProperties::~AuthNodeProperties() = default;

void AuthNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<AuthNode>(object);
    if (!node)
        return;
    setMainSectionTitle(QStringLiteral("Auth"));
    DefaultGridProperties::configure(object, project);
    const std::shared_ptr<AuthProperty> property = node->authProperty();
    m_property = property;
    const AuthPropertyWrapper wrapper = property->value();
    m_binder = bind(wrapper.optionHolder);
    addSeparator();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contentStack"));
    m_contentStack = new QVBoxLayout(content);
    m_contentStack->setContentsMargins(0, 0, 0, 0);
    auto *schemeGrid = new OptionGrid;
    m_schemePopUp = new QComboBox;
    m_schemePopUp->setObjectName(QStringLiteral("authSchemePopUp"));
    m_schemePopUp->addItems(schemeTitles);
    m_schemePopUp->setCurrentIndex(int(wrapper.selectedScheme));
    connect(m_schemePopUp, &QComboBox::activated, this, &AuthNodeProperties::selectAuthScheme);
    schemeGrid->addRow(QStringLiteral("Authentication scheme"), m_schemePopUp);
    m_contentStack->addWidget(schemeGrid);
    m_contentStack->addWidget(new LineSeparator);
    stack()->addWidget(content);
    showScheme();
}

void AuthNodeProperties::showScheme()
{
    const std::shared_ptr<AuthProperty> property = m_property.lock();
    if (!property)
        return;
    const AuthPropertyWrapper wrapper = property->value();
    AuthController *next =
        AuthController::make(wrapper.selectedScheme, wrapper.optionHolder, m_binder);
    connect(next, &AuthController::edited, this, &AuthNodeProperties::documentEdited);
    if (m_authController) {
        delete m_contentStack->replaceWidget(m_authController, next);
        delete m_authController;
    } else {
        m_contentStack->addWidget(next);
    }
    m_authController = next;
}

void AuthNodeProperties::selectAuthScheme(int index)
{
    const std::shared_ptr<AuthProperty> property = m_property.lock();
    if (!property || !checkNode() || index < 0 || index >= schemeTitles.size())
        return;
    AuthPropertyWrapper wrapper = property->value();
    wrapper.selectedScheme = AuthType(index);
    property->setValue(std::move(wrapper));
    emit documentEdited();
    showScheme();
}

} // namespace ulvo
