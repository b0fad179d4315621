#pragma once

// The worked example of a node panel (see panels/README.md): a node kind that keeps its settings
// in one options store, and the panel that edits them. Real kinds do the same from their
// family's ui library.

#include "graph/Node.h"
#include "panels/DefaultGridProperties.h"
#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"
#include "panels/OptionHolderButton.h"
#include "panels/SelectCertificateView.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"
#include "records/OptionHolder.h"

namespace ulvo::test {

// A property whose value is an options store, stored as the store's JSON.
class ExampleOptionsProperty : public PropertyProtocol
{
public:
    ExampleOptionsProperty() : PropertyProtocol(PropertyKey{QStringLiteral("example.property")}) {}

    std::shared_ptr<OptionHolder> options() const { return m_options; }

    std::optional<QString> encodedValue() const override
    {
        const auto json = m_options->toJson();
        if (!json)
            return std::nullopt;
        return QString::fromStdString(json->dump());
    }

    bool setEncodedValue(const QString &text) override
    {
        const auto json = OrderedJson::parse(text.toStdString(), nullptr, false);
        if (json.is_discarded())
            return false;
        auto decoded = OptionHolder::fromJson(json);
        if (!decoded)
            return false;
        m_options = decoded.value();
        notifyObservers();
        return true;
    }

private:
    std::shared_ptr<OptionHolder> m_options = std::make_shared<OptionHolder>();
};

// A test-only kind (it answers Hash, a kind the core registers no node for) with one options
// property.
class ExampleNode : public Node
{
public:
    explicit ExampleNode(Token token, NodeType type = NodeType::Hash) : Node(token), m_type(type)
    {
        addProperty(m_property);
    }

    NodeType nodeType() const override { return m_type; }
    std::shared_ptr<OptionHolder> options() const { return m_property->options(); }

private:
    NodeType m_type;
    std::shared_ptr<ExampleOptionsProperty> m_property = std::make_shared<ExampleOptionsProperty>();
};

// The panel: the node section, a separator, then one grid of bound controls.
class ExampleNodeProperties : public DefaultGridProperties
{
public:
    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override
    {
        const auto node = configureFor<ExampleNode>(object, project);
        if (!node)
            return;
        const std::shared_ptr<OptionHolder> options = node->options();
        UIPropertyHelper *binder = bind(options);

        OptionGrid *grid = addGrid();
        grid->addRow(QStringLiteral("URL"), binder->textField(urlKey, true, {OptionFlag::variable},
                                                              QStringLiteral("https://")));
        grid->addRow(QStringLiteral("Token"),
                     binder->secretField(tokenKey, true, {}, QStringLiteral("Token")));
        grid->addRow(QStringLiteral("Timeout"),
                     binder->number(timeoutKey, {.unit = QStringLiteral("Seconds"),
                                                 .placeholder = QStringLiteral("30"),
                                                 .defaultValue = QStringLiteral("30"),
                                                 .validator = [](QObject *field) {
                                                     return new DecimalFormatter(field);
                                                 }}));
        OptionHolderButton *follow = binder->checkbox(followKey, QStringLiteral("Follow"));
        grid->addRow(QString(), follow);
        const GridRow redirects =
            grid->addRow(QStringLiteral("Max redirects"),
                         binder->number(redirectsKey, {.validator = [](QObject *field) {
                                            return new MinMaxIntegerFormatter(0, 50, field);
                                        }}));
        UIPropertyHelper::governs(follow, {redirects}, OptionAction::hide);
        follow->applyOptionAction();

        // The certificate row stores nothing itself: its passphrase is bound as a secret, and the
        // panel writes the chosen file through write(), which holds the options weakly.
        auto *certificate = new SelectCertificateView(
            QUrl::fromLocalFile(options->stringValue(certificateKey).value_or(QString())),
            options->stringValue(passphraseKey).value_or(QString()));
        grid->addRow(QStringLiteral("Certificate"), certificate);
        binder->bindSecret(passphraseKey, certificate, &SelectCertificateView::passphraseDidChange);
        const std::weak_ptr<OptionHolder> weakOptions = options;
        connect(certificate, &SelectCertificateView::didSelectCertificate, this,
                [this, weakOptions](const QUrl &url) {
                    write(weakOptions, [&url](OptionHolder &held) {
                        held.setString(url.toLocalFile(), certificateKey);
                    });
                });
        connect(certificate, &SelectCertificateView::didClearCertificate, this,
                [this, weakOptions] {
                    write(weakOptions,
                          [](OptionHolder &held) { held.setString(QString(), certificateKey); });
                });
    }

    // A real kind keeps these in its family's model library, where its node reads them too.
    static inline const QString urlKey = QStringLiteral("example.options.url");
    static inline const QString tokenKey = QStringLiteral("example.options.token");
    static inline const QString timeoutKey = QStringLiteral("example.options.timeout");
    static inline const QString followKey = QStringLiteral("example.options.follow");
    static inline const QString redirectsKey = QStringLiteral("example.options.redirects");
    static inline const QString certificateKey = QStringLiteral("example.options.certificate");
    static inline const QString passphraseKey = QStringLiteral("example.options.passphrase");
};

} // namespace ulvo::test
