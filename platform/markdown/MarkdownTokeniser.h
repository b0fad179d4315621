#pragma once

#include "platform/markdown/CharacterRule.h"
#include "platform/markdown/PerformanceLog.h"

#include <QHash>
#include <QString>

#include <vector>

namespace ulvo {

// Cuts the text of one line into runs (tokens) by applying the character rules one after the
// other. A run ends wherever the styles change and wherever a tag or target character stood;
// tags, link and image targets and cancelling escapes appear in no token. The renderer owns one
// tokeniser, sets its reference map once per document and calls tokenise() for every line.
class MarkdownTokeniser
{
public:
    explicit MarkdownTokeniser(std::vector<CharacterRule> rules);
    ~MarkdownTokeniser();
    MarkdownTokeniser(const MarkdownTokeniser &) = delete;
    MarkdownTokeniser &operator=(const MarkdownTokeniser &) = delete;

    std::vector<Token> tokenise(const QString &input);

    const QHash<QString, QString> &metadataLookup() const { return m_metadataLookup; }
    void setMetadataLookup(QHash<QString, QString> lookup) { m_metadataLookup = std::move(lookup); }

    // The line's characters (grapheme clusters) as fresh elements that view into `input`.
    static std::vector<Element> elements(const QString &input);
    static std::vector<Element> elements(QString &&) = delete;

private:
    std::vector<CharacterRule> m_rules;
    bool m_enableLog;
    bool m_enableScannerLog;
    PerformanceLog m_totalPerformanceLog;
    PerformanceLog m_currentPerformanceLog;
    PerformanceLog m_scannerPerformanceLog;
    QHash<QString, QString> m_metadataLookup;
};

} // namespace ulvo
