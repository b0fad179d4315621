/*
 * Builds the option grid for a Client node by binding controls to the option holder of the node's
 * RunnerNodeProperty. configure() has to find that property before any row is made; the time-out,
 * validation, cookie and certificate rows come from a shared ClientOptionRows, and the redirect
 * rows are added here between them.
 */
#include "transfer/ui/RunnerNodeProperties.h"

#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "records/ClientOptions.h"
#include "transfer/ClientNode.h"

namespace ulvo {

RunnerNodeProperties::RunnerNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

RunnerNodeProperties::~RunnerNodeProperties() = default;

void RunnerNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                     const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<ClientNode>(object, project);
    const auto property =
        node ? node->property<RunnerNodeProperty>(RunnerNodeProperty::key) : nullptr;
    // Without the node or its property no rows are built and m_clientRows is not set, which is why
    // its users test it first.
    if (!property)
        return;
    const std::shared_ptr<RunnerNodePropertyWrapper> wrapper = property->wrapper();
    UIPropertyHelper *binder = bind(wrapper->optionHolder());
    m_clientRows = new ClientOptionRows(this, binder, wrapper);
    using namespace ClientOptions;

    OptionGrid *grid = addGrid();
    m_clientRows->addTimeoutRow(grid);
    m_clientRows->addValidationRow(grid);
    OptionHolderButton *follow =
        binder->checkbox(followRedirects, QStringLiteral("Follow redirects"));
    grid->addRow(QStringLiteral("Redirecting"), follow);
    const GridRow auth = grid->addRow(
        QString(), binder->checkbox(redirectAuth, QStringLiteral("Redirect authorization header")));
    const GridRow method =
        grid->addRow(QString(), binder->checkbox(redirectOriginalMethod,
                                                 QStringLiteral("Redirect original method")));
    // The placeholder repeats the default value, so the two have to be changed together.
    const GridRow most =
        grid->addRow(QStringLiteral("Maximum redirects"),
                     binder->number(maxRedirects, {.placeholder = QStringLiteral("10"),
                                                   .defaultValue = QStringLiteral("10"),
                                                   .width = 50}));
    m_clientRows->addCookieRows(grid);
    m_clientRows->addCertificateRow(grid);
    // The governed rows are shown when the panel is built, whatever the option says; they
    // follow the box from its first toggle on.
    UIPropertyHelper::governs(follow, {auth, method, most});
}

void RunnerNodeProperties::editCookies()
{
    // The pointer is null until configure() has succeeded, and becomes null again once the rows
    // object is destroyed.
    if (m_clientRows)
        m_clientRows->editCookies();
}

} // namespace ulvo
