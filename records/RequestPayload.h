#pragma once

#include "records/Payload.h"
#include "records/QvCollection.h"
#include "records/UlvoRequest.h"

#include <memory>

namespace ulvo {

// A composed request on its way to the node that sends it. Shows the method and URL, then the
// headers the request will carry, the transfer's default headers included unless the request
// leaves them out.
class RequestPayload : public Payload<std::shared_ptr<UlvoRequest>>
{
public:
    using Payload::Payload;

    AttributedText render(const TextAttributes &attributes,
                          const PayloadFormattingOptions &options) const override;
    ContentType contentType() const override { return ContentType::Collection; }

    // Appends Host, User-Agent, Accept and Accept-Encoding rows (in this order) for each of them
    // that no row names yet (keys compared ignoring case and surrounding blanks). `url` gives
    // the host. Existing rows are never changed.
    static void addDefaultHeaders(QvCollection &rows, const QUrl &url);
};

// The method as the request will send it: the custom method text (trimmed) of a Custom request
// that has one, else the method's name.
QString methodText(const UlvoRequest &request);

} // namespace ulvo
