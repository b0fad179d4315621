// Turns the highlighting library's token stream into HighlightToken records.
//
// highlight(text, language) returns one token per highlighted span: location and length count
// UTF-16 code units from the start of `text` (JavaScript string lengths are UTF-16 lengths), and
// type is the grammar's token name. A token with aliases is followed by one token per alias over
// the same span, so a theme that colours only the alias still finds it, and nested tokens follow
// their parent, so the innermost colour is applied last. An unknown language gives no tokens.
var highlight = (function () {
    'use strict';

    var hasOwn = Object.prototype.hasOwnProperty;

    function push(out, location, length, type) {
        if (length > 0 && typeof type === 'string' && type.length > 0)
            out.push(HighlightToken.tokenWithLocationLengthType(location, length, type));
    }

    function walk(stream, offset, out) {
        for (var i = 0; i < stream.length; i++) {
            var item = stream[i];
            if (typeof item === 'string') {
                offset += item.length;
                continue;
            }
            push(out, offset, item.length, item.type);
            var alias = item.alias;
            if (alias) {
                if (Array.isArray(alias)) {
                    for (var a = 0; a < alias.length; a++)
                        push(out, offset, item.length, alias[a]);
                } else {
                    push(out, offset, item.length, alias);
                }
            }
            var content = item.content;
            if (typeof content !== 'string')
                walk(Array.isArray(content) ? content : [content], offset, out);
            offset += item.length;
        }
    }

    return function (text, language) {
        if (typeof text !== 'string' || typeof language !== 'string')
            return [];
        var languages = Prism.languages;
        // The language table also holds helper functions (extend, insertBefore, DFS).
        if (!hasOwn.call(languages, language))
            return [];
        var grammar = languages[language];
        if (!grammar || typeof grammar !== 'object')
            return [];
        var out = [];
        walk(Prism.tokenize(text, grammar), 0, out);
        return out;
    };
})();
