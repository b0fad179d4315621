#pragma once

// Markup as servers send it, generated to any size: what the Tidy node must clean within its
// helper's limits, and what its benchmark measures.

#include <QString>

namespace ulvo::test {

// A shop page of `bytes` as sites send them: a head with styles and scripts that hold markup in
// strings, conditional comments, then records with the usual loose ends (paragraphs, list items
// and cells left open, an unclosed span, attribute values holding ">" and markup), tables,
// lists, forms, selects and inline SVG, and halfway down a widget nested `depth` levels deep.
inline QString realisticPage(qsizetype bytes, int depth)
{
    QString page = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Shop &amp; "
        "more</title>\n<link rel=\"stylesheet\" href=\"/a.css\">\n"
        "<style>body{margin:0} .a>.b{color:red} /* </div> <p> */ a[title=\"<x>\"]{}</style>\n"
        "<script>var n = 3; for (var i = 0; i<n; i++) { if (i<n && n>i) "
        "document.write(\"<div class='ad'><span>\" + i + \"</span></div>\"); }</script>\n"
        "<!--[if lt IE 9]><script src=\"html5shiv.js\"></script><![endif]-->\n"
        "<script src=\"/app.js\"></script>\n</head><body class=\"home\">\n"
        "<header><nav><ul><li><a href=\"/\">Home</a><li><a href=\"/p\">Products</a>"
        "<li class=x>About</ul></nav></header>\n<main>\n");
    const QString record = QStringLiteral(
        "<article class=\"item\" id=\"i%1\" data-json='{\"a\":\"<b>x</b>\",\"n\":%1}'>\n"
        "  <h2 title=\"a > b\">Item %1 &amp; more</h2>\n"
        "  <p>Para one with <b>bold</b>, <span class=x>loose <i>it<br>alic</i> and "
        "<a href=\"/i/%1?a=1&b=2\">link</a>\n"
        "  <p>Para two <img src=\"/img/%1.png\" alt=\"x\"><span class=price>9.99</span> "
        "<!-- price -->\n"
        "  <table class=specs><thead><tr><th>Key<th>Value</thead><tbody><tr><td>Weight<td>1 kg"
        "<tr><td>Size<td><b>L</b></tbody></table>\n"
        "  <ul><li>one<li>two <em>2</em><li><a href=#>three</a></ul>\n"
        "  <dl><dt>Term<dd>Definition<dt>Other<dd>More</dl>\n"
        "  <select name=s%1><option value=1>One<option value=2 selected>Two<optgroup label=g>"
        "<option>Three</optgroup></select>\n"
        "  <form action=\"/buy\" method=\"post\"><label>Qty <input type=number name=q value=1>"
        "</label><textarea name=t>a < b</textarea><button type=submit>Buy</button></form>\n"
        "  <svg viewBox=\"0 0 24 24\" class=\"icon\"><path d=\"M0 0h24v24H0z\"/><g fill=\"none\">"
        "<circle cx=\"12\" cy=\"12\" r=\"4\"/></g></svg>\n"
        "  <script>window.items = window.items || []; items.push({id: %1, html: \"<li "
        "class=\\\"x\\\">%1</li>\"}); if (items.length<100) {}</script>\n"
        "  <div class=\"card\"><div class=\"body\"><div>left open\n  <p>text<br>\n</article>\n");
    bool widget = false;
    for (int n = 0; page.size() < bytes; ++n) {
        page += record.arg(n);
        if (!widget && page.size() > bytes / 2) {
            for (int level = 0; level < depth; ++level)
                page += QStringLiteral("<div class=\"w%1\">").arg(level);
            page += QStringLiteral("deep");
            for (int level = 0; level < depth; ++level)
                page += QStringLiteral("</div>");
            widget = true;
        }
    }
    page += QStringLiteral("</main>\n<footer><p>&copy; 2024<br>All rights</footer>\n</body>"
                           "</html>\n");
    return page;
}

// A feed as servers send it: items whose descriptions are HTML in CDATA sections (with the line
// breaks and images HTML leaves unclosed), comments, processing instructions and namespaces.
inline QString realisticFeed(qsizetype bytes)
{
    QString feed = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?xml-stylesheet href=\"feed.xsl\" "
        "type=\"text/xsl\"?>\n<rss version=\"2.0\" "
        "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel><title>News</"
        "title>\n");
    const QString item = QStringLiteral(
        "<item><title>Story %1 &amp; more</title><link>https://example.com/%1?a=1&amp;b=2</link>"
        "<!-- item %1 --><description><![CDATA[<p>Intro<br>line <img src=\"/%1.png\"><p>More "
        "<b>bold</b>]]></description><content:encoded><![CDATA[<div><p>Body<br><hr>"
        "</div>]]></content:encoded><category domain=\"x\">a</category><enclosure url=\"/%1.mp3\" "
        "length=\"1\" type=\"audio/mpeg\"/></item>\n");
    for (int n = 0; feed.size() < bytes; ++n)
        feed += item.arg(n);
    return feed + QStringLiteral("</channel></rss>\n");
}

} // namespace ulvo::test
