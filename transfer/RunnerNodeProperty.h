#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "graph/Property.h"
#include "records/OptionHolder.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

// The HTTP version a transfer asks for; the positions are libcurl's CURL_HTTP_VERSION numbers
// and what the setting "global.options.network.preferredHttpVersion" holds.
enum class HttpVersion : int { Auto = 0, Version10 = 1, Version11 = 2, Version20 = 3 };

// Nothing outside 0-3.
std::optional<HttpVersion> httpVersionFromRawValue(qint64 raw);

// The client options of a node that sends requests (Client, Browser): the "runner.options.*"
// and "client.options.*" values (ClientOptions.h) and the client certificate the user chose.
//
// Shared by reference between the node's property, its inspector panel and, for one transfer,
// the request, so a change in the panel reaches the next transfer without a copy. The panel
// writes on the main thread while a transfer reads on the runner's thread: the option store
// guards its values and the certificate fields are guarded here.
//
// The certificate is remembered as a ChosenPath record of its absolute path, sealed for client
// certificates (`clientCertificateBookmarkData`), and used from where the user keeps it. The
// record holds only for the user who chose the file, in the project's document where it is: a
// project file from anywhere else (or a copy of one sent away and back) cannot name a
// certificate to present, and neither can a plain path from an older file. Such a record stays
// stored but is not used until the user chooses the certificate again.
class RunnerNodePropertyWrapper
{
public:
    // The default client options, no certificate.
    RunnerNodePropertyWrapper();
    explicit RunnerNodePropertyWrapper(std::shared_ptr<OptionHolder> optionHolder);
    RunnerNodePropertyWrapper(const RunnerNodePropertyWrapper &) = delete;
    RunnerNodePropertyWrapper &operator=(const RunnerNodePropertyWrapper &) = delete;

    // Never null.
    std::shared_ptr<OptionHolder> optionHolder() const { return m_optionHolder; }

    std::optional<QUrl> clientCertificateUrl() const;
    void setClientCertificateUrl(const std::optional<QUrl> &url);
    std::optional<QByteArray> clientCertificateBookmarkData() const;
    void setClientCertificateBookmarkData(const std::optional<QByteArray> &data);

    // Remembers the file, sealed for `project`, when this process can read it; otherwise (or
    // without a key to seal it with) the earlier choice stays.
    void saveCertificateBookmark(const QUrl &fileUrl, const Project &project);
    // The remembered certificate file while its record holds in `project` and the file exists
    // and is readable; none otherwise.
    std::optional<QUrl> resolvedCertificateURL(const Project &project) const;
    // A certificate is remembered, but its record does not hold in `project`: it was chosen for
    // the project somewhere else, or an older file named a plain path. The user has to choose
    // it again.
    bool mustChooseCertificateAgain(const Project &project) const;
    // Seals a record that holds for an earlier place of the project's document for the place it
    // is saved to now (see ChosenPath::rebind); the file writer calls it before a save.
    void rebindCertificate(const Project &project);
    // Forgets the certificate and empties its passphrase.
    void clearCertificate();

    // {"optionHolder", "clientCertificateUrl" (when present), "clientCertificateBookmarkData"
    // (Base64, when present)}. Fails when the store cannot be encoded (a secure passphrase and
    // no secret to seal it with).
    CodingResult<OrderedJson> toJson() const;
    // The stored store replaces the defaults entirely (missing keys stay missing); only the
    // passphrase's secure flag is put back when an older file lacks it.
    static CodingResult<std::shared_ptr<RunnerNodePropertyWrapper>>
    fromJson(const OrderedJson &json, const QStringList &codingPath = {});

private:
    const std::shared_ptr<OptionHolder> m_optionHolder;
    mutable std::mutex m_mutex;
    std::optional<QUrl> m_clientCertificateUrl;
    std::optional<QByteArray> m_clientCertificateBookmarkData;
};

// The node property "runnernode.property" that holds a node's client options. Nodes find their
// options by this class and key.
class RunnerNodeProperty : public Property<std::shared_ptr<RunnerNodePropertyWrapper>>
{
public:
    static const QString key;

    // A fresh wrapper with the default options.
    RunnerNodeProperty();

    // Never null.
    std::shared_ptr<RunnerNodePropertyWrapper> wrapper() const { return value(); }

    void prepareForSave(Project &project) override;
};

} // namespace ulvo
