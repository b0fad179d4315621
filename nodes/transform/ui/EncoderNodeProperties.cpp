/*
 * Builds the panel that chooses an encoding and shows the check boxes belonging to it. configure()
 * reads the node's property once to set up the encoding box and the binder. A later choice goes
 * through selectEncoding(), which writes the mode to the property and then has showModeOptions()
 * replace the rows below.
 */
#include "nodes/transform/ui/EncoderNodeProperties.h"

#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"

#include <QVBoxLayout>

namespace ulvo {

namespace {

// The order has to match the raw values of EncodingMode: configure() selects an item by casting
// the mode to an index, while selectEncoding() looks the mode up by position.
constexpr EncodingMode encodingModes[] = {EncodingMode::Base64, EncodingMode::Hex,
                                          EncodingMode::URLEncoded};

} // namespace

QList<EncoderNodeProperties::ModeOption> EncoderNodeProperties::modeOptions(EncodingMode mode)
{
    switch (mode) {
    case EncodingMode::Base64:
        return {};
    case EncodingMode::Hex:
        return {{EncoderPropertyWrapper::upperCaseHexKey, QStringLiteral("Uppercase")}};
    case EncodingMode::URLEncoded:
        return {{EncoderPropertyWrapper::urlEncodeColonKey,
                 QStringLiteral("Encode colon (:) character")}};
    }
    // Reached only by a value outside the named modes, which then shows no options.
    return {};
}

EncoderNodeProperties::EncoderNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

EncoderNodeProperties::~EncoderNodeProperties() = default;

void EncoderNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                      const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<EncoderNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<EncoderProperty> property = node->encoderProperty();
    m_property = property;
    const EncoderPropertyWrapper settings = property->value();
    // Has to be set before showModeOptions(), which makes its check boxes through the binder.
    m_binder = bind(settings.options);

    m_encodingPopUp = new QComboBox;
    m_encodingPopUp->setObjectName(QStringLiteral("encodingPopUp"));
    for (const EncodingMode mode : encodingModes)
        m_encodingPopUp->addItem(encodingModeTitle(mode));
    m_encodingPopUp->setCurrentIndex(int(settings.encodingMode));
    connect(m_encodingPopUp, &QComboBox::activated, this, &EncoderNodeProperties::selectEncoding);

    auto *content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(OptionGrid::rowSpacing);
    auto *modeGrid = new OptionGrid;
    modeGrid->addRow(QStringLiteral("Encoding"), m_encodingPopUp);
    m_content->addWidget(modeGrid);
    stack()->addWidget(content);
    showModeOptions(settings.encodingMode);
}

void EncoderNodeProperties::showModeOptions(EncodingMode mode)
{
    // Each box reads its key when made, so a mode shown again shows what is stored now.
    auto *rows = new OptionGrid;
    rows->setObjectName(QStringLiteral("modeOptionRows"));
    for (const ModeOption &option : modeOptions(mode))
        rows->addRow(QString(), m_binder->checkbox(option.key, option.title));
    // Base64 has no options, so its empty grid is hidden but still holds the place for the next
    // replacement.
    rows->setHidden(rows->rowCount() == 0);
    if (m_optionRows) {
        // replaceWidget() hands back the old layout item, which the caller must delete; the old
        // grid is not deleted with it and goes separately.
        delete m_content->replaceWidget(m_optionRows, rows);
        delete m_optionRows;
    } else {
        m_content->addWidget(rows);
    }
    m_optionRows = rows;
}

void EncoderNodeProperties::selectEncoding(int index)
{
    if (index < 0 || index >= int(std::size(encodingModes)))
        return;
    const EncodingMode mode = encodingModes[index];
    const bool written = write(m_property, [mode](EncoderProperty &property) {
        EncoderPropertyWrapper settings = property.value();
        // Answering false tells that nothing was changed, when the mode picked is the one already
        // stored.
        if (settings.encodingMode == mode)
            return false;
        settings.encodingMode = mode;
        property.setValue(std::move(settings));
        return true;
    });
    if (written)
        showModeOptions(mode);
}

} // namespace ulvo
