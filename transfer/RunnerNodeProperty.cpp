/*
 * Holds a sending node's client options together with its chosen client certificate, and converts
 * both to and from JSON. The certificate is kept as a URL and a sealed record, both guarded by one
 * mutex, while the option store is reached through a pointer that never changes. Choosing a file
 * seals its path into the record, and a lookup opens that record again for the given project.
 * Saving first rebinds the record to the project, then encodes it. The coder at the top links this
 * JSON to the text form of the node property.
 */
#include "transfer/RunnerNodeProperty.h"

#include "documents/ChosenPath.h"
#include "records/ClientOptions.h"

#include <QFile>
#include <QFileInfo>

namespace ulvo {

namespace {

// Either direction drops the CodingError details: a failure in the JSON text or in the wrapper
// comes out as an empty optional.
class WrapperCoder : public PropertyCoder<std::shared_ptr<RunnerNodePropertyWrapper>>
{
public:
    std::optional<QString>
    encode(const std::shared_ptr<RunnerNodePropertyWrapper> &value) const override
    {
        const auto json = value->toJson();
        if (!json)
            return std::nullopt;
        return QString::fromUtf8(compactJson(*json));
    }
    std::optional<std::shared_ptr<RunnerNodePropertyWrapper>>
    decode(const QString &text) const override
    {
        const auto json = parseJson(text.toUtf8());
        if (!json)
            return std::nullopt;
        auto wrapper = RunnerNodePropertyWrapper::fromJson(*json);
        if (!wrapper)
            return std::nullopt;
        return std::move(wrapper).value();
    }
};

// A relative path is refused because its meaning would change with the working directory.
bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isReadable();
}

} // namespace

std::optional<HttpVersion> httpVersionFromRawValue(qint64 raw)
{
    // The range is checked on the 64-bit value, before it is narrowed to the enum's int: 2 gives
    // Version11, 4 gives nothing, and 4294967296 cannot wrap round to Auto.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return HttpVersion(raw);
}

RunnerNodePropertyWrapper::RunnerNodePropertyWrapper()
    : RunnerNodePropertyWrapper(ClientOptions::makeDefaultOptions())
{}

// The pointer must not be null, as clearCertificate() and toJson() use it unchecked.
RunnerNodePropertyWrapper::RunnerNodePropertyWrapper(std::shared_ptr<OptionHolder> optionHolder)
    : m_optionHolder(std::move(optionHolder))
{}

std::optional<QUrl> RunnerNodePropertyWrapper::clientCertificateUrl() const
{
    std::lock_guard lock(m_mutex);
    return m_clientCertificateUrl;
}

void RunnerNodePropertyWrapper::setClientCertificateUrl(const std::optional<QUrl> &url)
{
    std::lock_guard lock(m_mutex);
    m_clientCertificateUrl = url;
}

std::optional<QByteArray> RunnerNodePropertyWrapper::clientCertificateBookmarkData() const
{
    std::lock_guard lock(m_mutex);
    return m_clientCertificateBookmarkData;
}

void RunnerNodePropertyWrapper::setClientCertificateBookmarkData(
    const std::optional<QByteArray> &data)
{
    std::lock_guard lock(m_mutex);
    m_clientCertificateBookmarkData = data;
}

void RunnerNodePropertyWrapper::saveCertificateBookmark(const QUrl &fileUrl, const Project &project)
{
    if (!fileUrl.isLocalFile())
        return;
    const QString path = QFileInfo(fileUrl.toLocalFile()).absoluteFilePath();
    if (!isReadableFile(path))
        return;
    // Sealing happens before the lock is taken, so other threads wait only for the assignment. The
    // plain URL field is left as it was.
    auto record = ChosenPath::seal(path, ChosenPath::Purpose::ClientCertificate, project);
    if (!record)
        return;
    std::lock_guard lock(m_mutex);
    m_clientCertificateBookmarkData = std::move(record);
}

std::optional<QUrl> RunnerNodePropertyWrapper::resolvedCertificateURL(const Project &project) const
{
    // Works on a copy taken under the lock, so opening the record and checking the file hold up no
    // other thread.
    const std::optional<QByteArray> data = clientCertificateBookmarkData();
    if (!data)
        return std::nullopt;
    const auto path = ChosenPath::open(*data, ChosenPath::Purpose::ClientCertificate, project);
    // Readability is tested again on each call, since the file may have been moved or deleted
    // after it was chosen.
    if (!path || !isReadableFile(*path))
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

bool RunnerNodePropertyWrapper::mustChooseCertificateAgain(const Project &project) const
{
    const std::optional<QByteArray> data = clientCertificateBookmarkData();
    // With no record, a URL alone still counts as a remembered certificate; with neither, there is
    // nothing to choose again.
    if (!data)
        return clientCertificateUrl().has_value();
    // Looks at the record only. If it opens but the file is gone, this returns false while
    // resolvedCertificateURL() returns nothing.
    return !ChosenPath::open(*data, ChosenPath::Purpose::ClientCertificate, project);
}

void RunnerNodePropertyWrapper::rebindCertificate(const Project &project)
{
    // Held from reading the old record to storing the new one, so a certificate chosen meanwhile
    // is not overwritten. The mutex is not recursive: nothing called here may use the locking
    // accessors.
    std::lock_guard lock(m_mutex);
    if (!m_clientCertificateBookmarkData)
        return;
    if (auto rebound = ChosenPath::rebind(*m_clientCertificateBookmarkData,
                                          ChosenPath::Purpose::ClientCertificate, project))
        m_clientCertificateBookmarkData = std::move(rebound);
}

void RunnerNodePropertyWrapper::clearCertificate()
{
    {
        // The scope releases this lock before the option store is called.
        std::lock_guard lock(m_mutex);
        m_clientCertificateUrl.reset();
        m_clientCertificateBookmarkData.reset();
    }
    m_optionHolder->setString(QString(), ClientOptions::clientCertificatePassphrase);
}

CodingResult<OrderedJson> RunnerNodePropertyWrapper::toJson() const
{
    auto store = m_optionHolder->toJson();
    if (!store)
        return store.error();
    OrderedJson json = OrderedJson::object();
    json["optionHolder"] = std::move(*store);
    // One lock covers both fields, so the URL and the record written out belong to the same
    // moment.
    std::lock_guard lock(m_mutex);
    if (m_clientCertificateUrl)
        json["clientCertificateUrl"] = toStdString(m_clientCertificateUrl->toString());
    if (m_clientCertificateBookmarkData)
        json["clientCertificateBookmarkData"] =
            m_clientCertificateBookmarkData->toBase64().toStdString();
    return json;
}

CodingResult<std::shared_ptr<RunnerNodePropertyWrapper>>
RunnerNodePropertyWrapper::fromJson(const OrderedJson &json, const QStringList &codingPath)
{
    if (!json.is_object())
        return JsonMember::typeMismatch(QStringLiteral("an object"), codingPath);
    auto storeMember = JsonMember::require(json, "optionHolder", codingPath);
    if (!storeMember)
        return storeMember.error();
    auto store = OptionHolder::fromJson(**storeMember,
                                        codingPath + QStringList{QStringLiteral("optionHolder")});
    if (!store)
        return store.error();
    std::shared_ptr<OptionHolder> options = std::move(store).value();
    // The existing flags are read and extended, so the others survive when the list is set again.
    QList<OptionFlag> passphraseFlags = options->flags(ClientOptions::clientCertificatePassphrase);
    if (!passphraseFlags.contains(OptionFlag::secure)) {
        passphraseFlags.append(OptionFlag::secure);
        options->setFlags(passphraseFlags, ClientOptions::clientCertificatePassphrase);
    }

    // Nobody else holds the new wrapper yet, so its fields are filled below without the lock.
    auto wrapper = std::make_shared<RunnerNodePropertyWrapper>(std::move(options));
    auto url = JsonMember::optionalString(json, "clientCertificateUrl", codingPath);
    if (!url)
        return url.error();
    // The check above catches a member that cannot be read; this one lets an absent member leave
    // the field empty.
    if (*url)
        wrapper->m_clientCertificateUrl = QUrl(**url);
    auto bookmark = JsonMember::optionalString(json, "clientCertificateBookmarkData", codingPath);
    if (!bookmark)
        return bookmark.error();
    if (*bookmark) {
        // Without the abort option Qt skips invalid characters and would return a damaged record
        // as if it were whole.
        const auto decoded = QByteArray::fromBase64Encoding(
            (*bookmark)->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return CodingError{CodingError::Kind::dataCorrupted,
                               QStringLiteral("The certificate record is not Base64."),
                               codingPath +
                                   QStringList{QStringLiteral("clientCertificateBookmarkData")}};
        wrapper->m_clientCertificateBookmarkData = *decoded;
    }
    return wrapper;
}

const QString RunnerNodeProperty::key = QStringLiteral("runnernode.property");

// Each property gets its own wrapper, so nodes do not share options by default.
RunnerNodeProperty::RunnerNodeProperty()
    : Property(PropertyKey{key}, std::make_shared<RunnerNodePropertyWrapper>(),
               std::make_shared<const WrapperCoder>())
{}

// Changes the shared wrapper in place, so whoever holds it sees the rebound record too.
void RunnerNodeProperty::prepareForSave(Project &project)
{
    wrapper()->rebindCertificate(project);
}

} // namespace ulvo
