#include "nodes/request/ui/AuthNodeProperties.h"

#include "nodes/request/AuthNode.h"

namespace ulvo {

const QStringList AuthNodeProperties::schemeTitles = {
    QStringLiteral("Basic"), QStringLiteral("Digest"), QStringLiteral("Bearer token")};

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
    addChooser(wrapper.optionHolder, QStringLiteral("Authentication scheme"),
               QStringLiteral("authSchemePopUp"), schemeTitles, int(wrapper.selectedScheme));
    showSubPanel(AuthController::make(wrapper.selectedScheme, wrapper.optionHolder, binder()));
}

void AuthNodeProperties::choiceDidChange(int index)
{
    const std::shared_ptr<AuthProperty> property = m_property.lock();
    if (!property)
        return;
    AuthPropertyWrapper wrapper = property->value();
    wrapper.selectedScheme = AuthType(index);
    property->setValue(wrapper);
    emit documentEdited();
    showSubPanel(AuthController::make(wrapper.selectedScheme, wrapper.optionHolder, binder()));
}

} // namespace ulvo
