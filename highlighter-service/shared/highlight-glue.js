// Turns the highlighting library's token stream into HighlightToken records.
//
// highlight(text, language) returns one token per highlighted span: location and length count
// UTF-16 code units from the start of `text` (JavaScript string lengths are UTF-16 lengths), and
// type is the grammar's token name. A token with aliases is followed by one token per alias over
// the same span, so a theme that colours only the alias still finds it, and nested tokens follow
// their parent, so the innermost colour is applied last. An unknown language gives no tokens.
//
// Evaluates to what the application uses besides `highlight`, out of the scripts' reach:
// - highlightNumbers(text, language): the same tokens written straight into an Int32Array,
//   (location, length, type index) per token, with the list of types; no token objects;
// - eachPattern(replace): calls replace(regex, use) for every pattern of every grammar, where
//   use.entry tells whether the pattern is an entry's (an object with a pattern and options)
//   rather than a bare one, use.lookbehind whether the library reads its first group as a
//   look-behind and use.greedy whether it is greedy; puts what it returns in that pattern's
//   place when that is a RegExp, or when it is {pattern, lookbehind: true} for an entry, whose
//   first group the library then reads as a look-behind;
// - adoptPatterns(table): replaces every pattern whose "flags/source" the table names by the
//   table's equivalent source (the rewrites of prism-patterns.js, made when the library is
//   bundled), and returns how many of the table's entries it found.
// Nothing here keeps state from one call to the next but a buffer it resets, so a context may
// serve any number of requests.
(function (global) {
    'use strict';

    var hasOwn = Object.prototype.hasOwnProperty;

    function grammarOf(text, language) {
        if (typeof text !== 'string' || typeof language !== 'string')
            return null;
        var languages = Prism.languages;
        // The language table also holds helper functions (extend, insertBefore, DFS).
        if (!hasOwn.call(languages, language))
            return null;
        var grammar = languages[language];
        return grammar && typeof grammar === 'object' ? grammar : null;
    }

    function walk(stream, offset, sink) {
        for (var i = 0; i < stream.length; i++) {
            var item = stream[i];
            if (typeof item === 'string') {
                offset += item.length;
                continue;
            }
            var length = item.length;
            if (length > 0) {
                sink(offset, length, item.type);
                var alias = item.alias;
                if (alias) {
                    if (Array.isArray(alias)) {
                        for (var a = 0; a < alias.length; a++)
                            sink(offset, length, alias[a]);
                    } else {
                        sink(offset, length, alias);
                    }
                }
            }
            var content = item.content;
            if (typeof content !== 'string')
                walk(Array.isArray(content) ? content : [content], offset, sink);
            offset += length;
        }
    }

    function named(type) {
        return typeof type === 'string' && type.length > 0;
    }

    global.highlight = function highlight(text, language) {
        var grammar = grammarOf(text, language);
        var out = [];
        if (grammar) {
            walk(Prism.tokenize(text, grammar), 0, function (location, length, type) {
                if (named(type))
                    out.push(HighlightToken.tokenWithLocationLengthType(location, length, type));
            });
        }
        return out;
    };
    var contractHighlight = global.highlight;

    var initialCapacity = 3 * 4096;
    var numbers = new Int32Array(initialCapacity);
    var used = 0;
    var types = [];
    var typeIndex = new Map();

    function put(location, length, type) {
        if (!named(type))
            return;
        var index = typeIndex.get(type);
        if (index === undefined) {
            index = types.length;
            types.push(type);
            typeIndex.set(type, index);
        }
        if (used + 3 > numbers.length) {
            var grown = new Int32Array(numbers.length * 2);
            grown.set(numbers);
            numbers = grown;
        }
        numbers[used] = location;
        numbers[used + 1] = length;
        numbers[used + 2] = index;
        used += 3;
    }

    function highlightNumbers(text, language) {
        // A large text's buffer is not kept for the small ones that follow.
        if (numbers.length > 64 * initialCapacity)
            numbers = new Int32Array(initialCapacity);
        used = 0;
        types = [];
        typeIndex = new Map();
        var grammar = grammarOf(text, language);
        if (grammar)
            walk(Prism.tokenize(text, grammar), 0, put);
        return {numbers: numbers, count: used / 3, types: types};
    }

    function eachPattern(replace) {
        var seen = new Set();
        function swap(pattern, entry) {
            var replacement = replace(pattern, {
                lookbehind: entry !== null && entry.lookbehind === true,
                greedy: entry !== null && entry.greedy === true,
                entry: entry !== null,
            });
            if (replacement instanceof RegExp)
                return replacement;
            if (entry !== null && replacement && replacement.pattern instanceof RegExp &&
                replacement.lookbehind === true) {
                entry.lookbehind = true;
                return replacement.pattern;
            }
            return pattern;
        }
        function visit(grammar) {
            if (!grammar || typeof grammar !== 'object' || seen.has(grammar))
                return;
            seen.add(grammar);
            Object.keys(grammar).forEach(function (key) {
                var value = grammar[key];
                if (value instanceof RegExp) {
                    grammar[key] = swap(value, null);
                    return;
                }
                var list = Array.isArray(value) ? value : [value];
                for (var i = 0; i < list.length; i++) {
                    var entry = list[i];
                    if (entry instanceof RegExp) {
                        list[i] = swap(entry, null);
                    } else if (entry && typeof entry === 'object') {
                        if (entry.pattern instanceof RegExp)
                            entry.pattern = swap(entry.pattern, entry);
                        visit(entry.inside);
                        if (key === 'rest')
                            visit(entry);
                    }
                }
            });
        }
        Object.keys(Prism.languages).forEach(function (language) {
            visit(Prism.languages[language]);
        });
    }

    function adoptPatterns(table) {
        var found = new Set();
        eachPattern(function (pattern, use) {
            var key = pattern.flags.replace('g', '') + '/' + pattern.source;
            if (!hasOwn.call(table, key))
                return undefined;
            var value = table[key];
            if (typeof value === 'string') {
                found.add(key);
                return new RegExp(value, pattern.flags);
            }
            // A first group that the library must strip fits only an entry that has no
            // look-behind of its own and that the library runs on a text from its start.
            if (!value || typeof value.source !== 'string' || value.lookbehind !== true ||
                !use.entry || use.lookbehind || use.greedy)
                return undefined;
            found.add(key);
            return {pattern: new RegExp(value.source, pattern.flags), lookbehind: true};
        });
        return found.size;
    }

    return {
        highlight: contractHighlight,
        highlightNumbers: highlightNumbers,
        eachPattern: eachPattern,
        adoptPatterns: adoptPatterns,
    };
})(this);
