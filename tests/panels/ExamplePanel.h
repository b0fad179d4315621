#pragma once

// The worked example of a node panel (see panels/README.md): a node kind that keeps its settings
// in one options store, and the panel that edits them. Real kinds do the same from their
// family's ui library.

#include "graph/Node.h"
#include "panels/DefaultGridProperties.h"
#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"
#include "panels/OptionHolderButton.h"
#include "panels/OptionTextField.h"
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

    void setEncodedValue(const QString &text) override
    {
        const auto json = OrderedJson::parse(text.toStdString(), nullptr, false);
        if (json.is_discarded())
            return;
        if (auto decoded = OptionHolder::fromJson(json)) {
            m_options = decoded.value();
            notifyObservers();
        }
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
        const auto node = std::dynamic_pointer_cast<ExampleNode>(object);
        if (!node)
            return;
        setMainSectionTitle(QStringLiteral("Example"));
        DefaultGridProperties::configure(object, project);

        UIPropertyHelper *binder = bind(node->options());
        addSeparator();
        OptionGrid *grid = addGrid();
        grid->addRow(QStringLiteral("URL"),
                     binder->textField(QStringLiteral("example.options.url"), true,
                                       {OptionFlag::variable}, QStringLiteral("https://")));
        grid->addRow(QStringLiteral("Token"),
                     binder->textField(QStringLiteral("example.options.token"), true,
                                       {OptionFlag::secure}, QStringLiteral("Token")));

        auto *timeout = new OptionTextField(QStringLiteral("example.options.timeout"), binder,
                                            QStringLiteral("30"), QStringLiteral("30"));
        timeout->setValidator(new DecimalFormatter(timeout));
        timeout->setText(node->options()->stringValue(timeout->optionKey()).value_or(QString()));
        grid->addRow(QStringLiteral("Seconds"), timeout);

        OptionHolderButton *follow =
            binder->checkbox(QStringLiteral("example.options.follow"), QStringLiteral("Follow"));
        grid->addRow(QString(), follow);
        auto *redirects = new OptionTextField(QStringLiteral("example.options.redirects"), binder);
        redirects->setValidator(new MinMaxIntegerFormatter(0, 50, redirects));
        redirects->setText(
            node->options()->stringValue(redirects->optionKey()).value_or(QString()));
        follow->optionAction = OptionAction::hide;
        follow->rows = {grid->addRow(QStringLiteral("Max redirects"), redirects)};
        follow->applyOptionAction();

        // A chooser stores nothing itself: the panel writes the choice, the passphrase with the
        // secure flag so that it is stored sealed. Its handlers hold the options weakly.
        const std::weak_ptr<OptionHolder> options = node->options();
        auto *certificate = new SelectCertificateView(
            QUrl::fromLocalFile(node->options()->stringValue(certificateKey).value_or(QString())),
            node->options()->stringValue(passphraseKey).value_or(QString()));
        grid->addRow(QStringLiteral("Certificate"), certificate);
        connect(certificate, &SelectCertificateView::didSelectCertificate, this,
                [this, options](const QUrl &url) {
                    if (const auto holder = options.lock()) {
                        holder->setString(url.toLocalFile(), certificateKey);
                        emit documentEdited();
                    }
                });
        connect(certificate, &SelectCertificateView::passphraseDidChange, this,
                [this, options](const QString &passphrase) {
                    if (const auto holder = options.lock()) {
                        holder->setFlags({OptionFlag::secure}, passphraseKey);
                        holder->setString(passphrase, passphraseKey);
                        emit documentEdited();
                    }
                });
        connect(certificate, &SelectCertificateView::didClearCertificate, this, [this, options] {
            if (const auto holder = options.lock()) {
                holder->setString(QString(), certificateKey);
                emit documentEdited();
            }
        });
    }

    static inline const QString certificateKey = QStringLiteral("example.options.certificate");
    static inline const QString passphraseKey = QStringLiteral("example.options.passphrase");
};

} // namespace ulvo::test
