/*
 * Registers the bundled code font once per process and builds code and system fonts by size and
 * weight. Names of the form family-weight are made and parsed through one weight table, so a name
 * produced here can be turned back into a font by fontNamed(). Functions that need the code family
 * first go through ensureCodeFontLoaded(), which fills the shared family name. Sizes of zero or
 * less mean the system size.
 */
#include "platform/theme/Fonts.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QResource>
#include <QStringList>

#include <array>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initCodeFontResource()
{
    Q_INIT_RESOURCE(codefont);
}

namespace ulvo {

Q_LOGGING_CATEGORY(lcFonts, "ulvo.theme.fonts")

namespace {

struct WeightName
{
    Fonts::Weight weight;
    const char *name;
    QFont::Weight qtWeight;
};

constexpr std::array<WeightName, 4> weightNames{{
    {Fonts::Weight::Regular, "Regular", QFont::Normal},
    {Fonts::Weight::Medium, "Medium", QFont::Medium},
    {Fonts::Weight::SemiBold, "SemiBold", QFont::DemiBold},
    {Fonts::Weight::Bold, "Bold", QFont::Bold},
}};

const WeightName &entry(Fonts::Weight weight)
{
    for (const WeightName &w : weightNames) {
        if (w.weight == weight)
            return w;
    }
    return weightNames.front();
}

// Written only inside the call_once below and read after it has returned, so readers need no lock.
QString g_codeFamily;

// A face stored uncompressed is handed over where it lies in the program: copying 200 KB per
// face costs start-up time, and the font engine reads only the tables it needs.
int addBundledFace(const QString &path)
{
    const QResource resource(path);
    if (!resource.isValid())
        return -1;
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFontFromData(resource.uncompressedData());
    // fromRawData() makes no copy, so the bytes must outlive the registered font; resource data
    // built into the program does.
    return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
}

QString makeName(const QString &family, Fonts::Weight weight)
{
    return family + QLatin1Char('-') + QLatin1String(entry(weight).name);
}

} // namespace

void Fonts::ensureCodeFontLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        initCodeFontResource();
        const QStringList faces{QStringLiteral("Regular"), QStringLiteral("Italic"),
                                QStringLiteral("Medium"),  QStringLiteral("SemiBold"),
                                QStringLiteral("Bold"),    QStringLiteral("BoldItalic")};
        for (const QString &face : faces) {
            const int id = addBundledFace(QStringLiteral(":/fonts/code-%1.ttf").arg(face));
            if (id < 0) {
                qCWarning(lcFonts) << "Could not load the bundled code font face" << face;
                continue;
            }
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // The first face that loads names the family. If Regular fails, Italic supplies the
            // name, and later faces leave it alone.
            if (g_codeFamily.isEmpty() && !families.isEmpty())
                g_codeFamily = families.front();
        }
        // Without the bundled faces the installed monospace font keeps code readable.
        if (g_codeFamily.isEmpty())
            g_codeFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    });
}

QString Fonts::codeFontFamily()
{
    ensureCodeFontLoaded();
    return g_codeFamily;
}

QString Fonts::codeFontName(Weight weight)
{
    return makeName(codeFontFamily(), weight);
}

QFont Fonts::codeFont(qreal pointSize, Weight weight)
{
    QFont font(codeFontFamily());
    font.setPointSizeF(pointSize > 0 ? pointSize : systemFontSize());
    font.setWeight(entry(weight).qtWeight);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QString Fonts::systemFontName(Weight weight)
{
    return makeName(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), weight);
}

QFont Fonts::systemFont(qreal pointSize, Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(pointSize > 0 ? pointSize : systemFontSize());
    font.setWeight(entry(weight).qtWeight);
    return font;
}

qreal Fonts::systemFontSize()
{
    const qreal size = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    // pointSizeF() is -1 for a font whose size was set in pixels, hence the fallback.
    return size > 0 ? size : 13.0;
}

std::optional<QFont> Fonts::fontNamed(const QString &name, qreal pointSize)
{
    if (name.isEmpty())
        return std::nullopt;
    // The bundled family is known to the font database only once registered, so the lookup below
    // depends on this call.
    ensureCodeFontLoaded();
    QString family = name;
    Weight weight = Weight::Regular;
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    // Splits at the last hyphen, and only for a suffix in the table: "My-Mono-Bold" gives
    // "My-Mono" in Bold, while "My-Mono" stays whole in Regular. A hyphen at index 0 would leave
    // an empty family, so such a name is not split.
    if (dash > 0) {
        const QStringView suffix = QStringView(name).mid(dash + 1);
        for (const WeightName &w : weightNames) {
            if (suffix == QLatin1String(w.name)) {
                family = name.left(dash);
                weight = w.weight;
                break;
            }
        }
    }
    const QFont systemGeneral = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The system family is accepted without asking the database, and its font is then copied
    // rather than rebuilt from the family name, which keeps its other attributes. An unknown
    // family gives nullopt instead of a substitute font.
    if (family != systemGeneral.family() && !QFontDatabase::hasFamily(family))
        return std::nullopt;
    QFont font = family == systemGeneral.family() ? systemGeneral : QFont(family);
    font.setPointSizeF(pointSize > 0 ? pointSize : systemFontSize());
    font.setWeight(entry(weight).qtWeight);
    return font;
}

} // namespace ulvo
