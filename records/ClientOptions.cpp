/*
 * Builds a separate option store on each call, so changing one store's options leaves the defaults
 * of the next untouched.
 */
#include "records/ClientOptions.h"

namespace ulvo::ClientOptions {

std::shared_ptr<OptionHolder> makeDefaultOptions()
{
    auto options = std::make_shared<OptionHolder>();
    options->setString(QStringLiteral("1"), sslEnabled);
    options->setString(QStringLiteral("1"), followRedirects);
    options->setString(QStringLiteral("0"), redirectAuth);
    options->setString(QStringLiteral("0"), redirectOriginalMethod);
    options->setString(QStringLiteral("1"), sendCookies);
    options->setString(QStringLiteral("1"), storeCookies);
    options->setString(QString(), clientCertificatePassphrase);
    options->setFlags({OptionFlag::secure}, clientCertificatePassphrase);
    // Set as an integer, unlike the text switches above; timeout and showCurlCommandInStatus get
    // no value here.
    options->setInt(10, maxRedirects);
    return options;
}

} // namespace ulvo::ClientOptions
