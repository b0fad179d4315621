/*
 * Shows the scheme popup of an Auth node and swaps the panel below it. Configuring reads the
 * stored wrapper and builds both; a later choice writes the scheme first and replaces the panel
 * only if that write went through.
 */
#include "nodes/request/ui/AuthNodeProperties.h"

#include "nodes/request/AuthNode.h"

namespace ulvo {

// Positions must equal the AuthType values, since the popup index is cast to AuthType and back.
const QStringList AuthNodeProperties::schemeTitles = {
    QStringLiteral("Basic"), QStringLiteral("Digest"), QStringLiteral("Bearer token")};

void AuthNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<AuthNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<AuthProperty> property = node->authProperty();
    m_property = property;
    const AuthPropertyWrapper wrapper = property->value();
    addChooser(wrapper.optionHolder, QStringLiteral("Authentication scheme"),
               QStringLiteral("authSchemePopUp"), schemeTitles, int(wrapper.selectedScheme));
    showSubPanel(AuthController::make(wrapper.selectedScheme, binder()));
}

void AuthNodeProperties::choiceDidChange(int index)
{
    const auto scheme = AuthType(index);
    const bool written = write(m_property, [scheme](AuthProperty &property) {
        // Changes a copy of the whole wrapper, so the option holder goes back with it.
        AuthPropertyWrapper wrapper = property.value();
        wrapper.selectedScheme = scheme;
        property.setValue(wrapper);
    });
    if (written)
        showSubPanel(AuthController::make(scheme, binder()));
}

} // namespace ulvo
