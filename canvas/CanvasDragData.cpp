/*
 * Turns the items of a node picker drag into JSON under two mime formats and reads them back,
 * refusing the whole drag when a part breaks the layout. Writing goes from writeTo() through the
 * two encoders. Reading goes from read() through itemsOf(), which checks the shared outer object,
 * and then through a loop over the items. Encoders and reader must change together: the reader
 * compares exact key counts, so an extra key makes a drag unreadable.
 */
#include "canvas/CanvasDragData.h"

#include "base/JsonText.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {

// A picker drag holds one item; a few more are allowed, a flood is not.
constexpr size_t maximumItems = 64;
constexpr double maximumHotSpot = 100000.0;
constexpr qsizetype maximumTitle = 1000;
constexpr qsizetype maximumDescription = 1 << 20;

// Checks the outer object and hands back a copy of its items, which the caller still has to check
// one by one. The hot spot is written only after the last check, so a refused drag leaves it as it
// was.
std::optional<OrderedJson> itemsOf(const QByteArray &bytes, QPointF &hotSpot)
{
    const std::optional<OrderedJson> json = parseJson(bytes);
    if (!json || !json->is_object() || json->size() != 2)
        return std::nullopt;
    const auto spot = json->find("hotSpot");
    const auto items = json->find("items");
    if (spot == json->end() || items == json->end() || !spot->is_object() || spot->size() != 2 ||
        !items->is_array() || items->size() > maximumItems)
        return std::nullopt;
    const auto x = spot->find("x");
    const auto y = spot->find("y");
    if (x == spot->end() || y == spot->end() || !x->is_number() || !y->is_number())
        return std::nullopt;
    const double hx = x->get<double>();
    const double hy = y->get<double>();
    // A NaN compares false with any limit, so the range test alone would let it through.
    if (!std::isfinite(hx) || !std::isfinite(hy) || std::abs(hx) > maximumHotSpot ||
        std::abs(hy) > maximumHotSpot)
        return std::nullopt;
    hotSpot = QPointF(hx, hy);
    return *items;
}

OrderedJson hotSpotJson(const QPointF &hotSpot)
{
    OrderedJson spot = OrderedJson::object();
    spot["x"] = hotSpot.x();
    spot["y"] = hotSpot.y();
    return spot;
}

} // namespace

std::optional<QString> snippetFileInFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    // canonicalFilePath() follows links and gives an empty string for a file that does not exist,
    // so a missing file or folder ends in none.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realPath = QFileInfo(path).canonicalFilePath();
    // The added slash makes the prefix end at a folder name: with the folder /a/snip, /a/snip/x
    // passes and /a/snippets/x does not.
    if (realFolder.isEmpty() || realPath.isEmpty() ||
        !realPath.startsWith(realFolder + QLatin1Char('/')))
        return std::nullopt;
    return realPath;
}

const QString CanvasDragData::nodeFormat = QStringLiteral("qvui.node");
const QString CanvasDragData::snippetFormat = QStringLiteral("ulvo.snippet");

QByteArray CanvasDragData::encodeNodes() const
{
    OrderedJson items = OrderedJson::array();
    for (const NodeSelectItem &item : nodes)
        items.push_back({{"nodeType", rawValue(item.nodeType)}});
    return compactJson({{"hotSpot", hotSpotJson(hotSpot)}, {"items", items}});
}

QByteArray CanvasDragData::encodeSnippets() const
{
    // All four keys are written even when a text is empty, since read() wants exactly four.
    OrderedJson items = OrderedJson::array();
    for (const SnippetSelectItem &item : snippets)
        items.push_back({{"path", item.snippetPath.toStdString()},
                         {"title", item.title.toStdString()},
                         {"doc", item.doc.toStdString()},
                         {"keywords", item.keywords.toStdString()}});
    return compactJson({{"hotSpot", hotSpotJson(hotSpot)}, {"items", items}});
}

void CanvasDragData::writeTo(QMimeData &mime) const
{
    if (!nodes.isEmpty())
        mime.setData(nodeFormat, encodeNodes());
    if (!snippets.isEmpty())
        mime.setData(snippetFormat, encodeSnippets());
}

bool CanvasDragData::offers(const QMimeData &mime)
{
    return mime.hasFormat(nodeFormat) || mime.hasFormat(snippetFormat);
}

std::optional<CanvasDragData> CanvasDragData::read(const QMimeData &mime,
                                                   const QString &snippetsFolder)
{
    CanvasDragData data;
    if (mime.hasFormat(nodeFormat)) {
        const std::optional<OrderedJson> items = itemsOf(mime.data(nodeFormat), data.hotSpot);
        if (!items)
            return std::nullopt;
        for (const auto &item : *items) {
            if (!item.is_object() || item.size() != 1 || !item.contains("nodeType") ||
                !item["nodeType"].is_number_integer())
                return std::nullopt;
            // Clamped while still 64 bits wide: 4294967311 cut down to an int would turn into 15,
            // which could name a kind, but here it becomes 1000.
            const std::optional<NodeType> type = nodeTypeFromRawValue(
                int(std::clamp<qint64>(item["nodeType"].get<qint64>(), -1, 1000)));
            if (!type || *type == NodeType::Undefined)
                return std::nullopt;
            data.nodes.append({*type});
        }
    }
    // With both formats present, the hot spot read here replaces the one from the node format;
    // writeTo() puts the same one in both.
    if (mime.hasFormat(snippetFormat)) {
        const std::optional<OrderedJson> items = itemsOf(mime.data(snippetFormat), data.hotSpot);
        if (!items)
            return std::nullopt;
        for (const auto &item : *items) {
            if (!item.is_object() || item.size() != 4)
                return std::nullopt;
            // Four keys found in an object of size four also means that it holds no unknown key.
            for (const char *key : {"path", "title", "doc", "keywords"}) {
                if (!item.contains(key) || !item[key].is_string())
                    return std::nullopt;
            }
            const auto text = [&item](const char *key) {
                return QString::fromStdString(item[key].get<std::string>());
            };
            // The item keeps the resolved path, not the one that was sent.
            const std::optional<QString> path = snippetFileInFolder(text("path"), snippetsFolder);
            const QString title = text("title");
            const QString doc = text("doc");
            const QString keywords = text("keywords");
            if (!path || title.size() > maximumTitle || doc.size() > maximumDescription ||
                keywords.size() > maximumTitle)
                return std::nullopt;
            data.snippets.append({*path, title, doc, keywords});
        }
    }
    return data;
}

} // namespace ulvo
