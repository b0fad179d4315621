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
//   (location, length, type index) per token, with the list of types and an Int32Array of the
//   number that each of them keeps in this context for good (typeIds); made by a tokenizer of
//   our own equal to the library's, with no token objects;
// - eachPattern(replace): calls replace(regex, use) for every pattern of every grammar, where
//   use.entry tells whether the pattern is an entry's (an object with a pattern and options)
//   rather than a bare one, use.lookbehind whether the library reads its first group as a
//   look-behind and use.greedy whether it is greedy; puts what it returns in that pattern's
//   place when that is a RegExp, or when it is {pattern, lookbehind: true}, whose first group
//   the library then reads as a look-behind (a bare pattern becomes an entry with those two);
// - adoptPatterns(table, needs): replaces every pattern whose "flags/source" the table names by
//   the table's equivalent source (the rewrites of prism-patterns.js, made when the library is
//   bundled), or by a pattern that runs in parts (partsPattern) or as a head and steps
//   (stepsPattern), and returns how many of the table's entries it found; `needs`, keyed alike,
//   gives the units of which every match of a pattern holds one ({units, others, exact, lead,
//   texts}, see requiredUnits and requiredTexts in prism-patterns.js): the tokenizer looks for
//   them before it runs the pattern on a short piece of text, takes the first of them as the
//   match where that is exact, and runs a greedy pattern from at most `lead` units before the next
//   of them, or of its texts where it has some.
// Nothing here keeps state from one call to the next but buffers it resets, the numbers it gives
// the grammars' type names and what it reads of each grammar once, so a context may serve any
// number of requests.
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

    // The grammars' type names get numbers that last from one request to the next, so that a
    // token keeps its type as a small number and a request finds a type's place in its list of
    // types in a typed array. Finding that place by name, in a map made for each request, cost
    // several times as much as the rest of writing the tokens out; reading the lasting map of
    // numbers once for each token made costs far less.
    var typeNumbers = new Map();
    var typeNames = [];
    // Each type's index in this request's list, or -1, and the number of the type at each index
    // of that list: the application reads the names of only the numbers it has not seen. Room for
    // every type name of the bundled grammars (about 210): growing them replaces them, and the
    // engine then throws away its compiled code that reads them, in the middle of a request.
    var typeIndex = new Int32Array(256);
    var typeIds = new Int32Array(256);

    // -1 for a type that gives no token.
    function typeNumber(type) {
        if (!named(type))
            return -1;
        var number = typeNumbers.get(type);
        if (number === undefined) {
            number = typeNames.length;
            typeNames.push(type);
            typeNumbers.set(type, number);
            if (number === typeIndex.length) {
                var grown = new Int32Array(number * 2).fill(-1);
                grown.set(typeIndex);
                typeIndex = grown;
                var grownIds = new Int32Array(number * 2);
                grownIds.set(typeIds);
                typeIds = grownIds;
            }
        }
        return number;
    }

    function put(location, length, type) {
        if (type < 0)
            return;
        var index = typeIndex[type];
        if (index < 0) {
            index = types.length;
            types.push(typeNames[type]);
            typeIndex[type] = index;
            typeIds[index] = type;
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

    // The library's tokenizer done again over flat arrays, for highlightNumbers: it makes the
    // same tokens, but keeps its token lists in typed arrays instead of a linked list of objects,
    // a token object per token and an array per list. This engine does not move objects, so a
    // large text's millions of them end up spread over the heap, and building, flattening and
    // walking them cost several times what node pays; here only the strings the patterns run on
    // are objects. Every step below mirrors the library's, so that its greedy patterns, their
    // rematching and its guard against runaway lists behave exactly as there.
    //
    // A list is a head node and a tail node (always head + 1) with string and token nodes between
    // them; the head's length field counts the nodes of its list.
    var listCapacity = 4096;
    var nodeNext = new Int32Array(listCapacity);
    var nodePrev = new Int32Array(listCapacity);
    var nodeLength = new Int32Array(listCapacity);
    var nodeToken = new Int32Array(listCapacity); // -1 for a string node
    // A string node's text, made when a pattern first runs on it: most are passed over or taken
    // whole without one.
    var nodeText = [];
    var nodeCount = 0;
    var tokenLength = new Int32Array(listCapacity);
    var tokenInside = new Int32Array(listCapacity); // head of the token's own list, or -1
    var tokenType = [];
    var tokenAlias = [];
    var tokenCount = 0;

    function grownInt32(array) {
        var grown = new Int32Array(array.length * 2);
        grown.set(array);
        return grown;
    }

    function newNode(token, length, text) {
        if (nodeCount === nodeNext.length) {
            nodeNext = grownInt32(nodeNext);
            nodePrev = grownInt32(nodePrev);
            nodeLength = grownInt32(nodeLength);
            nodeToken = grownInt32(nodeToken);
        }
        var node = nodeCount++;
        nodeToken[node] = token;
        nodeLength[node] = length;
        nodeText[node] = text;
        return node;
    }

    function newToken(type, inside, alias, length) {
        if (tokenCount === tokenLength.length) {
            tokenLength = grownInt32(tokenLength);
            tokenInside = grownInt32(tokenInside);
        }
        var token = tokenCount++;
        tokenLength[token] = length;
        tokenInside[token] = inside;
        tokenType[token] = type;
        tokenAlias[token] = alias;
        return token;
    }

    function addNodeAfter(head, node, token, length, text) {
        var next = nodeNext[node];
        var added = newNode(token, length, text);
        nodePrev[added] = node;
        nodeNext[added] = next;
        nodeNext[node] = added;
        nodePrev[next] = added;
        nodeLength[head]++;
        return added;
    }

    function removeNodes(head, node, count) {
        var tail = head + 1;
        var next = nodeNext[node];
        for (var i = 0; i < count && next !== tail; i++)
            next = nodeNext[next];
        nodeNext[node] = next;
        nodePrev[next] = node;
        nodeLength[head] -= i;
    }

    function matchPattern(pattern, pos, text, lookbehind) {
        pattern.lastIndex = pos;
        var match = pattern.exec(text);
        if (match && lookbehind && match[1]) {
            var lookbehindLength = match[1].length;
            match.index += lookbehindLength;
            match[0] = match[0].slice(lookbehindLength);
        }
        return match;
    }

    // For the patterns that have one, the units of which every match holds one ({table, exact,
    // few, marks, lead}): a table with an entry for each ASCII unit, then one for all other units,
    // whether the first of those units in a text is the pattern's match, when they are at most
    // three units of ASCII and none a letter or digit, those units: rare enough in a text for the
    // engine's own search to find them in long pieces faster than a look (letters and digits are
    // everywhere, and searching for each cost more than the calls it saved), and what a greedy
    // use looks for: the pattern's texts (a triple quote, the start of a comment) where it has
    // some, else those units, with the most units a match holds before the first of them (marks
    // null and lead -1 when there is no such bound).
    var patternNeeds = new WeakMap();

    function needOf(need) {
        var table = new Uint8Array(129);
        for (var i = 0; i < need.units.length; i++)
            table[need.units.charCodeAt(i)] = 1;
        table[128] = need.others === true ? 1 : 0;
        var ascii = need.others === false;
        var rare = ascii && need.units.length >= 1 && need.units.length <= 3 &&
            !/[\dA-Za-z]/.test(need.units);
        var few = rare ? need.units.split('') : null;
        var texts = need.texts;
        var byTexts = texts !== null && typeof texts === 'object' && Array.isArray(texts.texts) &&
            texts.texts.length >= 1 && texts.texts.length <= 3 &&
            texts.texts.every(function (t) { return typeof t === 'string' && t.length > 0; }) &&
            typeof texts.lead === 'number' && texts.lead >= 0;
        var unitLead = rare && typeof need.lead === 'number' && need.lead >= 0 ? need.lead : -1;
        return {
            table: table,
            exact: need.exact === true && ascii,
            few: few,
            marks: byTexts ? texts.texts : unitLead >= 0 ? few : null,
            lead: byTexts ? texts.lead : unitLead,
        };
    }

    // Where `mark` is next in `text` from `from` on, or the text's length.
    function nextOf(text, mark, from) {
        var at = text.indexOf(mark, from);
        return at < 0 ? text.length : at;
    }

    // The tokenizer runs a pattern on every piece of text between tokens, and the engine's call
    // costs more than its search on a short piece: on a piece this short, the tokenizer first looks
    // for a unit that every match holds. On longer ones the engine searches faster than that look.
    var shortPiece = 16;

    // The first place in text[from, to) that holds a unit of `table`, or -1.
    function unitAt(text, from, to, table) {
        for (var i = from; i < to; i++) {
            var unit = text.charCodeAt(i);
            if (table[unit < 128 ? unit : 128] === 1)
                return i;
        }
        return -1;
    }

    // Returns the head of the list of `text`'s tokens.
    function tokenizeList(text, grammar) {
        var rest = grammar.rest;
        if (rest) {
            for (var name in rest)
                grammar[name] = rest[name];
            delete grammar.rest;
        }
        var head = newNode(-1, 0, undefined);
        var tail = newNode(-1, 0, undefined);
        nodePrev[head] = -1;
        nodeNext[head] = tail;
        nodePrev[tail] = head;
        nodeNext[tail] = -1;
        addNodeAfter(head, head, -1, text.length, text);
        matchGrammar(text, head, entriesOf(grammar), head, 0, noRematch);
        return head;
    }

    // A grammar as the tokenizer reads it: an entry for each of its patterns, in the order the
    // library tries them, with what the library reads of the pattern. Made once per grammar, after
    // its rest is merged in. The engine compiles the tokenizer once for every language; reading
    // the grammars themselves, objects of a different shape in every language, made that code
    // slower for all of them once it had run on a few.
    var grammarEntries = new Map();

    function entriesOf(grammar) {
        var entries = grammarEntries.get(grammar);
        if (entries !== undefined)
            return entries;
        entries = [];
        for (var token in grammar) {
            if (!grammar.hasOwnProperty(token) || !grammar[token])
                continue;
            var patterns = grammar[token];
            var single = !Array.isArray(patterns);
            var count = single ? 1 : patterns.length;
            for (var j = 0; j < count; ++j) {
                var patternObj = single ? patterns : patterns[j];
                var greedy = !!patternObj.greedy;
                var need = patternNeeds.get(patternObj.pattern || patternObj);
                if (greedy && !patternObj.pattern.global) {
                    // Greedy patterns are run from a position, which needs the global flag.
                    var flags = patternObj.pattern.toString().match(/[imsuy]*$/)[0];
                    patternObj.pattern = RegExp(patternObj.pattern.source, flags + 'g');
                }
                // A greedy pattern runs on the whole text from a piece on, never on a piece:
                // only where the next of its marks lies tells it anything.
                var plainNeed = greedy ? undefined : need;
                entries.push({
                    type: typeNumber(token),
                    pattern: patternObj.pattern || patternObj,
                    lookbehind: !!patternObj.lookbehind,
                    greedy: greedy,
                    alias: patternObj.alias,
                    inside: patternObj.inside || null,
                    need: plainNeed === undefined ? null : plainNeed.table,
                    exact: plainNeed !== undefined && plainNeed.exact,
                    marks: need === undefined ? null : greedy ? need.marks : need.few,
                    lead: need === undefined || !greedy ? -1 : need.lead,
                });
            }
        }
        grammarEntries.set(grammar, entries);
        return entries;
    }

    // `rematch`: {cause, reach} while the text that a greedy match swallowed is matched again
    // by the entries before the one at index `cause`, and `noRematch` otherwise. Always an object
    // of one shape: the engine's code for this function, compiled while no greedy match had
    // swallowed tokens yet, left it on every call once one did.
    var noRematch = {cause: -1, reach: 0x7fffffff};

    function matchGrammar(text, head, entries, startNode, startPos, rematch) {
        for (var e = 0; e < entries.length; e++) {
            if (rematch.cause === e ||
                !matchEntry(text, head, entries, e, startNode, startPos, rematch))
                return;
        }
    }

    // One entry's pass over the list; false when the list outgrew its text (the grammar is
    // broken), which ends the grammar's passes. A function of its own: where the engine's compiled
    // code meets a case it was not compiled for (the first greedy match that swallows tokens, in
    // the JavaScript file after the HTML manual), it falls back to slower code for the rest of that
    // call, which was the rest of the whole text (39-40 ms a request instead of 35, until the
    // engine compiled the function again some fifteen requests later) and is now one pass.
    function matchEntry(text, head, entries, e, startNode, startPos, rematch) {
        var tail = head + 1;
        var entry = entries[e];
        var pattern = entry.pattern;
        var lookbehind = entry.lookbehind;
        var greedy = entry.greedy;
        var lead = entry.lead;
        var need = entry.need;
        var exact = entry.exact;
        // The at most three units or texts of which every match holds one: where each is next.
        var marks = entry.marks;
        var mark0 = marks === null ? '' : marks[0];
        var mark1 = marks === null || marks.length < 2 ? '' : marks[1];
        var mark2 = marks === null || marks.length < 3 ? '' : marks[2];
        var next0 = -1;
        var next1 = mark1 === '' ? text.length : -1;
        var next2 = mark2 === '' ? text.length : -1;
        for (var node = nodeNext[startNode], pos = startPos; node !== tail;
             pos += nodeLength[node], node = nodeNext[node]) {
            if (pos >= rematch.reach)
                break;
            if (nodeLength[head] > text.length)
                return false;
            if (nodeToken[node] >= 0)
                continue;
            var removeCount = 1;
            var length = nodeLength[node];
            var match;
            var from;
            var matchStr;
            // The next place of each mark is kept from one piece to the next, as the pieces come
            // in the order of the text. On a short piece a look costs less.
            var first = -1;
            if (marks !== null && (greedy || length > shortPiece)) {
                if (next0 < pos)
                    next0 = nextOf(text, mark0, pos);
                if (next1 < pos)
                    next1 = nextOf(text, mark1, pos);
                if (next2 < pos)
                    next2 = nextOf(text, mark2, pos);
                first = Math.min(next0, next1, next2);
            }
            if (greedy) {
                // No match starts more than `lead` units before the next of the marks that every
                // match holds: the engine need not try each place before that, which it did
                // slowly for a pattern that may start with one of several letters or anything.
                var startAt = pos;
                if (marks !== null) {
                    if (first >= text.length)
                        break;
                    startAt = Math.max(pos, first - lead);
                }
                match = matchPattern(pattern, startAt, text, lookbehind);
                if (!match || match.index >= text.length)
                    break;
                var matchFrom = match.index;
                var matchTo = match.index + match[0].length;
                // Find the node the match starts in, and the last node it covers.
                var p = pos + nodeLength[node];
                while (matchFrom >= p) {
                    node = nodeNext[node];
                    p += nodeLength[node];
                }
                p -= nodeLength[node];
                pos = p;
                if (nodeToken[node] >= 0)
                    continue; // a match starting inside a token is none
                for (var k = node; k !== tail && (p < matchTo || nodeToken[k] < 0);
                     k = nodeNext[k]) {
                    removeCount++;
                    p += nodeLength[k];
                }
                removeCount--;
                length = p - pos;
                from = match.index - pos;
                matchStr = match[0];
            } else {
                // Units are looked for in `text`: the node's own string is made only for the
                // engine's call, and reading one made the engine build it, which cost more than
                // the calls saved.
                var end = pos + length;
                var at = -1;
                if (first >= 0) {
                    at = first;
                    if (at >= end)
                        continue;
                } else if (exact || (need !== null && length <= shortPiece)) {
                    at = unitAt(text, pos, end, need);
                    if (at < 0)
                        continue;
                }
                if (exact) {
                    // The first unit of the pattern's set is its match.
                    from = at - pos;
                    matchStr = text.charAt(at);
                } else {
                    var str = nodeText[node];
                    if (str === undefined)
                        str = nodeText[node] = text.slice(pos, end);
                    match = matchPattern(pattern, 0, str, lookbehind);
                    if (!match)
                        continue;
                    from = match.index;
                    matchStr = match[0];
                }
            }
            var after = length - from - matchStr.length;
            var reach = pos + length;
            if (reach > rematch.reach)
                rematch.reach = reach;
            var removeFrom = nodePrev[node];
            if (from > 0) {
                removeFrom = addNodeAfter(head, removeFrom, -1, from, undefined);
                pos += from;
            }
            removeNodes(head, removeFrom, removeCount);
            var inside = entry.inside;
            var wrapped = newToken(entry.type,
                                   inside ? tokenizeList(matchStr, inside) : -1,
                                   entry.alias, matchStr.length);
            node = addNodeAfter(head, removeFrom, wrapped, matchStr.length, undefined);
            if (after > 0)
                addNodeAfter(head, node, -1, after, undefined);
            if (removeCount > 1) {
                // The greedy match swallowed tokens: what they covered is matched again
                // by the patterns before this one.
                var nestedRematch = {cause: e, reach: reach};
                matchGrammar(text, head, entries, nodePrev[node], pos, nestedRematch);
                if (nestedRematch.reach > rematch.reach)
                    rematch.reach = nestedRematch.reach;
            }
        }
        return true;
    }

    // The tokens of a list in the order walk gives the library's: each token, then its aliases,
    // then the tokens inside it.
    function putList(head, offset) {
        var tail = head + 1;
        for (var node = nodeNext[head]; node !== tail; node = nodeNext[node]) {
            var token = nodeToken[node];
            if (token >= 0)
                putToken(token, offset);
            offset += nodeLength[node];
        }
    }

    function putToken(token, offset) {
        var length = tokenLength[token];
        if (length > 0) {
            put(offset, length, tokenType[token]);
            var alias = tokenAlias[token];
            if (alias) {
                if (Array.isArray(alias)) {
                    for (var a = 0; a < alias.length; a++)
                        put(offset, length, typeNumber(alias[a]));
                } else {
                    put(offset, length, typeNumber(alias));
                }
            }
        }
        if (tokenInside[token] >= 0)
            putList(tokenInside[token], offset);
    }

    function highlightNumbers(text, language) {
        // Buffers stay from one request to the next while they are within what this text may
        // need: growing them again would copy them into fresh memory, which costs a page fault
        // per page, for every large text. A small text after a large one drops them.
        if (numbers.length > Math.max(initialCapacity, 4 * text.length))
            numbers = new Int32Array(initialCapacity);
        if (nodeNext.length > Math.max(listCapacity, 2 * text.length)) {
            nodeNext = new Int32Array(listCapacity);
            nodePrev = new Int32Array(listCapacity);
            nodeLength = new Int32Array(listCapacity);
            nodeToken = new Int32Array(listCapacity);
            nodeText = [];
        }
        if (tokenLength.length > Math.max(listCapacity, text.length)) {
            tokenLength = new Int32Array(listCapacity);
            tokenInside = new Int32Array(listCapacity);
            tokenType = [];
            tokenAlias = [];
        }
        used = 0;
        types = [];
        typeIndex.fill(-1);
        var grammar = grammarOf(text, language);
        if (grammar) {
            nodeCount = 0;
            tokenCount = 0;
            try {
                putList(tokenizeList(text, grammar), 0);
            } finally {
                // The request's texts go with it; types and aliases are the grammars'.
                nodeText.fill(undefined, 0, nodeCount);
            }
        }
        return {numbers: numbers, count: used / 3, types: types, typeIds: typeIds};
    }

    function eachPattern(replace) {
        // The patterns may change: the tokenizer reads the grammars again.
        grammarEntries = new Map();
        var seen = new Set();
        // What takes the place of an entry's pattern, or of a bare pattern (entry null): a
        // RegExp, or for a bare pattern an entry too.
        function swap(pattern, entry) {
            var replacement = replace(pattern, {
                lookbehind: entry !== null && entry.lookbehind === true,
                greedy: entry !== null && entry.greedy === true,
                entry: entry !== null,
            });
            if (replacement instanceof RegExp)
                return replacement;
            if (replacement && replacement.pattern instanceof RegExp &&
                replacement.lookbehind === true) {
                if (entry === null)
                    return {pattern: replacement.pattern, lookbehind: true};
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

    // The end of the line break at `at`, `at` at the end of the text, or -1 where no line ends.
    function lineEndAt(text, at) {
        if (at === text.length)
            return at;
        var c = text.charCodeAt(at);
        if (c === 10)
            return at + 1;
        if (c === 13)
            return text.charCodeAt(at + 1) === 10 ? at + 2 : at + 1;
        return -1;
    }

    // A pattern run in parts (see partsForm in prism-patterns.js): the first match of its head
    // whose first line is a row, then, where it has them, one row after the other for as long as
    // the next line is a row. A row is the first of its forms that reaches the end of its line,
    // with the line break. Both tokenizers call exec, which this pattern has of its own; as a
    // regular expression it is the whole pattern's equivalent, for anything else that runs it.
    function partsPattern(form, flags) {
        var head = new RegExp(form.head, flags + 'g');
        var rows = form.rows.map(function (source) {
            return new RegExp(source, flags + 'y');
        });
        var repeat = form.repeat === true;
        var toEnd = form.toEnd === true;
        function rowAt(text, at) {
            for (var r = 0; r < rows.length; r++) {
                var row = rows[r];
                row.lastIndex = at;
                if (row.exec(text) !== null && row.lastIndex > at) {
                    var end = lineEndAt(text, row.lastIndex);
                    if (end >= 0)
                        return end;
                }
            }
            return -1;
        }
        var whole = new RegExp(form.source, flags);
        Object.defineProperty(whole, 'exec', {
            value: function exec(text) {
                text = String(text);
                for (var from = 0; from <= text.length;) {
                    head.lastIndex = from;
                    var match = head.exec(text);
                    if (match === null)
                        return null;
                    var start = match.index;
                    if (rowAt(text, start) < 0) {
                        from = start + 1;
                        continue;
                    }
                    var end = start + match[0].length;
                    for (var next = end; repeat && (next = rowAt(text, end)) >= 0;)
                        end = next;
                    if (toEnd && end !== text.length)
                        return null;
                    match[0] = text.slice(start, end);
                    return match;
                }
                return null;
            },
        });
        return whole;
    }

    // Blanks as patterns read them (\s): those of ASCII from a table, the others by the engine.
    var asciiBlank = new Uint8Array(128);
    for (var unit = 0; unit < 128; unit++)
        asciiBlank[unit] = /\s/.test(String.fromCharCode(unit)) ? 1 : 0;
    var blank = /^\s$/;

    function isBlank(code) {
        return code < 128 ? asciiBlank[code] === 1 : blank.test(String.fromCharCode(code));
    }

    // The search of a head anchored at a character ({anchor, reach}): each match of the head ends
    // at an anchor character, after a mark of at most `reach` characters, none of them blank, and
    // blanks, and holds no other anchor character than its last and the mark's first. A match
    // that ends at an anchor then starts within `reach` characters before the last character in
    // front of it that is no blank, so the search goes from one anchor to the next. Searched for
    // itself, a head that can start with almost any character is tried at every character: the
    // engine finds none to skip to.
    function anchoredSearch(source, anchored, flags) {
        var anchor = anchored.anchor;
        var reach = anchored.reach;
        // The head's match and groups at the first place within reach.
        var near = new RegExp('[\\s\\S]{0,' + (reach - 1) + '}?(?=(' + source + '))', flags + 'y');
        return function (text, from) {
            for (var at = text.indexOf(anchor, from + 1); at >= 0;
                 from = at, at = text.indexOf(anchor, at + 1)) {
                var last = at - 1;
                while (last >= from && isBlank(text.charCodeAt(last)))
                    last--;
                if (last < from)
                    continue;
                near.lastIndex = Math.max(from, last - reach + 1);
                var found = near.exec(text);
                if (found !== null) {
                    var match = found.slice(1);
                    match.index = found.index + found[0].length;
                    match.input = text;
                    return match;
                }
            }
            return null;
        };
    }

    // A pattern run as a head and steps (see stepsForm in prism-patterns.js), searched from
    // lastIndex as a global pattern is: at the first place where one of its heads matches (the
    // heads in their order where two match at one place), the first sequence of steps that runs
    // through, each step where the one before it ended, ends the match. Where none does, the
    // search goes on after that place. The match is the head's, so its groups are the head's.
    function stepsPattern(form, flags) {
        flags = flags.replace(/[gy]/g, '');
        var heads = form.heads.map(function (source) {
            return new RegExp(source, flags + 'g');
        });
        var searches = form.heads.map(function (source, h) {
            var anchored = Array.isArray(form.anchors) ? form.anchors[h] : null;
            return anchored ? anchoredSearch(source, anchored, flags) : null;
        });
        var steps = form.steps.map(function (sequence) {
            return sequence.map(function (source) {
                return new RegExp(source, flags + 'y');
            });
        });
        function endAfter(text, at) {
            for (var s = 0; s < steps.length; s++) {
                var end = at;
                for (var k = 0; k < steps[s].length && end >= 0; k++) {
                    var step = steps[s][k];
                    step.lastIndex = end;
                    end = step.exec(text) === null ? -1 : step.lastIndex;
                }
                if (end >= 0)
                    return end;
            }
            return -1;
        }
        function headAt(h, text, from) {
            if (from > text.length)
                return null;
            if (searches[h] !== null)
                return searches[h](text, from);
            var head = heads[h];
            head.lastIndex = from;
            return head.exec(text);
        }
        var whole = new RegExp(form.source, flags + 'g');
        Object.defineProperty(whole, 'exec', {
            value: function exec(text) {
                text = String(text);
                var from = this.lastIndex;
                var found = heads.map(function (head, h) {
                    return headAt(h, text, from);
                });
                for (;;) {
                    var first = -1;
                    for (var h = 0; h < found.length; h++) {
                        if (found[h] !== null && (first < 0 || found[h].index < found[first].index))
                            first = h;
                    }
                    if (first < 0) {
                        this.lastIndex = 0;
                        return null;
                    }
                    var match = found[first];
                    var end = endAfter(text, match.index + match[0].length);
                    if (end >= 0) {
                        match[0] = text.slice(match.index, end);
                        this.lastIndex = end;
                        return match;
                    }
                    found[first] = headAt(first, text, match.index + 1);
                }
            },
        });
        return whole;
    }

    function adoptPatterns(table, needs) {
        var found = new Set();
        eachPattern(function (pattern, use) {
            var key = pattern.flags.replace('g', '') + '/' + pattern.source;
            var replacement = replacementOf(pattern, use, key);
            if (needs && hasOwn.call(needs, key) && typeof needs[key].units === 'string') {
                var adopted = replacement === undefined ? pattern
                    : replacement instanceof RegExp ? replacement : replacement.pattern;
                patternNeeds.set(adopted, needOf(needs[key]));
            }
            return replacement;
        });
        return found.size;

        function replacementOf(pattern, use, key) {
            if (!hasOwn.call(table, key))
                return undefined;
            var value = table[key];
            if (typeof value === 'string') {
                found.add(key);
                return new RegExp(value, pattern.flags);
            }
            if (value && Array.isArray(value.heads) && Array.isArray(value.steps) &&
                typeof value.source === 'string') {
                found.add(key);
                // The steps search from a position, as a greedy pattern is run.
                return use.greedy ? stepsPattern(value, pattern.flags)
                                  : new RegExp(value.source, pattern.flags);
            }
            if (value && typeof value.head === 'string' && Array.isArray(value.rows) &&
                typeof value.source === 'string') {
                // The parts run from the text's start.
                if (use.greedy || pattern.global || pattern.sticky)
                    return undefined;
                found.add(key);
                return partsPattern(value, pattern.flags);
            }
            // A first group that the library must strip fits only a pattern that has no
            // look-behind of its own and that the library runs on a text from its start.
            if (!value || typeof value.source !== 'string' || value.lookbehind !== true ||
                use.lookbehind || use.greedy)
                return undefined;
            found.add(key);
            return {pattern: new RegExp(value.source, pattern.flags), lookbehind: true};
        }
    }

    return {
        highlight: contractHighlight,
        highlightNumbers: highlightNumbers,
        eachPattern: eachPattern,
        adoptPatterns: adoptPatterns,
    };
})(this);
