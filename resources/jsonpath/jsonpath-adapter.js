// What the Path node calls, evaluated after the bundled library.
//
// A failure comes back as {failure, message}: "memory" when the engine could not allocate,
// "depth" when values nest too deeply for what was asked, and otherwise the kind the caller
// names, with the message of what was thrown.
var jsonFailure = function (error, kind) {
    var message = String(error && error.message !== undefined ? error.message : error);
    if (error instanceof RangeError && /memory/i.test(message))
        return { failure: "memory", message: message };
    return { failure: kind, message: message };
};

// jsonPath(value, expression, "VALUE", maximumDepth) returns the array of the values the
// expression selects, empty when it selects nothing, or a failure: "query" for anything the
// library throws (an expression it cannot read, a filter that fails), "depth" for an expression
// that descends ("..") through a value nested more than `maximumDepth` levels. The library
// descends by recursion and copies the path at every level, so a descent 50,000 levels deep
// would take the engine's stack or gigabytes of memory, whichever ran out first. Filters run
// through the library's own evaluator of a safe expression subset, never eval, so a filter
// reaches nothing but the value it is given.
var jsonPath = (function (library) {
    // Whether `value` holds arrays and objects more than `limit` inside one another; the walk
    // keeps its own stack and stops there.
    function nestsDeeperThan(value, limit) {
        var pending = [value];
        var levels = [1];
        while (pending.length > 0) {
            var next = pending.pop();
            var level = levels.pop();
            if (next === null || typeof next !== "object")
                continue;
            if (level > limit)
                return true;
            var keys = Object.keys(next);
            for (var k = 0; k < keys.length; ++k) {
                pending.push(next[keys[k]]);
                levels.push(level + 1);
            }
        }
        return false;
    }

    return function jsonPath(json, path, resultType, maximumDepth) {
        if (path.indexOf("..") !== -1 && nestsDeeperThan(json, maximumDepth))
            return { failure: "depth", message: "" };
        // The library takes a document that is null, false, 0 or "" for no document at all: it
        // queries the same value boxed (null as an empty object), which has no members either,
        // and gets the value itself back where it selects the box.
        var root = json || Object(json);
        try {
            var values = library.JSONPath({
                path: path,
                json: root,
                resultType: resultType === "PATH" ? "path" : "value",
                wrap: true,
                eval: "safe"
            });
            return root === json ? values : values.map(function (value) {
                return value === root ? json : value;
            });
        } catch (error) {
            return jsonFailure(error, "query");
        }
    };
})(JSONPath);

// What builds a document too large to parse in one go from pieces parsed one at a time
// (JsonValueBuilder): each piece is the members or elements of one array or object, and what it
// parses to is put into that array or object as JSON.parse puts them, as own, writable,
// enumerable properties in the order they came ("__proto__" included: a name like any other).
// Elements are appended by index, which keeps an array as compact as JSON.parse makes it.
var jsonPieces = (function (defineProperty, keys) {
    function define(target, name, value) {
        defineProperty(target, name,
                       { value: value, writable: true, enumerable: true, configurable: true });
    }
    return {
        append: function (target, piece) {
            for (var i = 0; i < piece.length; ++i)
                target[target.length] = piece[i];
        },
        assign: function (target, piece) {
            var names = keys(piece);
            for (var n = 0; n < names.length; ++n)
                define(target, names[n], piece[names[n]]);
        },
        define: define,
        // The parts of a string too long for one piece.
        join: function (parts) {
            var text = "";
            for (var i = 0; i < parts.length; ++i)
                text += parts[i];
            return text;
        }
    };
})(Object.defineProperty, Object.keys);

// jsonSelectionLength(values, limit): the length of the JSON texts that JSON.stringify would write
// for the selected `values`, with a comma between each (the selection's array without its
// brackets, so a selection of the whole document measures no more than the document), counting
// each value in full however often the selection holds it, or the first count past `limit`: the
// walk stops there. A query that selects one deep subtree once per level it is nested in would
// otherwise be measured by writing gigabytes. The walk keeps its own stack, so any depth that
// JSON.parse accepts is measured.
//
// jsonSelectionText(values, length): the compact JSON text of the selected `values`, whose length
// was measured, or a failure: JSON.stringify writes nested values by recursion, so it throws for
// those that nest too deeply. JSON.stringify runs natively, where the engine's time limit never
// asks whether to stop, and takes seconds for hundreds of megabytes: a selection longer than
// `jsonSelectionPart` is written in parts, its arrays and objects longer than that walked here
// and what lies within them written by JSON.stringify, the same text in pieces that Stop can
// come between. That text comes back as an array of its consecutive parts, each about
// `jsonSelectionPart` long (a long string alone may be longer), for the caller to join outside
// the engine.
var jsonSelectionPart = 16 * 1024 * 1024;
var jsonSelectionLength;
var jsonSelectionText;
(function (stringify, keys, isArray, join, defineMember) {
    var escaped = /["\\\u0000-\u001f\ud800-\udfff]/;
    var shortEscapes = { 8: true, 9: true, 10: true, 12: true, 13: true };

    function stringLength(text) {
        if (!escaped.test(text))
            return text.length + 2;
        var length = 2;
        for (var i = 0; i < text.length; ++i) {
            var c = text.charCodeAt(i);
            if (c === 0x22 || c === 0x5c) {
                length += 2;
            } else if (c < 0x20) {
                length += shortEscapes[c] ? 2 : 6;
            } else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length &&
                       (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
                length += 2;
                ++i;
            } else if (c >= 0xd800 && c <= 0xdfff) {
                // A lone surrogate is written as an escape.
                length += 6;
            } else {
                length += 1;
            }
        }
        return length;
    }

    function isUnwritten(value) {
        return value === undefined || typeof value === "function" || typeof value === "symbol";
    }

    // Where an array or object's text ends in the walk below, which then takes it and where its
    // text began from stacks of their own (numbers and references, without an object each).
    var end = {};

    // The length as above; with `large`, also the length of each array or object longer than
    // `part`, by value.
    function measure(values, limit, large, part) {
        var pending = [];
        var open = [];
        var starts = [];
        for (var v = values.length - 1; v >= 0; --v)
            pending.push(values[v]);
        var length = values.length > 0 ? values.length - 1 : 0;
        while (pending.length > 0 && length <= limit) {
            var next = pending.pop();
            if (next === end) {
                var value = open.pop();
                var start = starts.pop();
                if (length - start > part)
                    large.set(value, length - start);
            } else if (next === null || isUnwritten(next)) {
                length += 4;
            } else if (typeof next === "string") {
                length += stringLength(next);
            } else if (typeof next === "number") {
                length += isFinite(next) ? String(next).length : 4;
            } else if (typeof next === "boolean") {
                length += next ? 4 : 5;
            } else {
                if (large) {
                    pending.push(end);
                    open.push(next);
                    starts.push(length);
                }
                if (isArray(next)) {
                    length += next.length > 0 ? next.length + 1 : 2;
                    for (var i = next.length - 1; i >= 0; --i)
                        pending.push(next[i]);
                } else {
                    var names = keys(next);
                    length += names.length > 0 ? names.length + 1 : 2;
                    for (var k = names.length - 1; k >= 0; --k) {
                        length += stringLength(names[k]) + 1;
                        pending.push(next[names[k]]);
                    }
                }
            }
        }
        return length;
    }

    // Text written in order, gathered into parts of about `jsonSelectionPart`.
    function Parts() {
        this.done = [];
        this.pending = [];
        this.size = 0;
    }
    Parts.prototype.add = function (text) {
        // A long text is a part of its own, not copied into one.
        if (text.length >= jsonSelectionPart) {
            this.close();
            this.done.push(text);
            return;
        }
        this.pending.push(text);
        this.size += text.length;
        if (this.size >= jsonSelectionPart)
            this.close();
    };
    Parts.prototype.close = function () {
        if (this.pending.length > 0)
            this.done.push(join.call(this.pending, ""));
        this.pending = [];
        this.size = 0;
    };

    // What JSON.stringify writes for the `from`..`to` members of `value` (an array's elements, or
    // an object's members by `names`), without the brackets around them: it writes them itself,
    // a few megabytes at a time.
    function writeRun(value, names, from, to, parts, first) {
        var run;
        if (names) {
            run = {};
            for (var k = from; k < to; ++k)
                defineMember(run, names[k], value[names[k]]);
        } else {
            run = value.slice(from, to);
        }
        var text = stringify(run);
        if (text.length <= 2)
            return first;
        if (!first)
            parts.add(",");
        parts.add(text.slice(1, -1));
        return false;
    }

    // What JSON.stringify writes for `value`, into `parts`: the large arrays and objects as it
    // writes them (members whose value it leaves out left out, elements it cannot write as null),
    // and everything else by JSON.stringify itself, the small members of a large array or object
    // in runs of about `jsonSelectionPart` by their average length.
    function write(value, large, parts) {
        if (value === null || typeof value !== "object" || !large.has(value)) {
            parts.add(stringify(value));
            return;
        }
        var array = isArray(value);
        var names = array ? null : keys(value);
        var count = array ? value.length : names.length;
        var smallLength = large.get(value);
        var small = count;
        for (var i = 0; i < count; ++i) {
            var member = array ? value[i] : value[names[i]];
            if (member !== null && typeof member === "object" && large.has(member)) {
                smallLength -= large.get(member);
                --small;
            }
        }
        var averageLength = Math.max(1, smallLength / Math.max(1, small));
        var run = Math.max(1, Math.floor(jsonSelectionPart / averageLength));
        parts.add(array ? "[" : "{");
        var first = true;
        var from = 0;
        for (var at = 0; at <= count; ++at) {
            var next = at < count ? (array ? value[at] : value[names[at]]) : undefined;
            var isLarge =
                at < count && next !== null && typeof next === "object" && large.has(next);
            if (at - from < run && at < count && !isLarge)
                continue;
            if (at > from)
                first = writeRun(value, names, from, at, parts, first);
            from = at;
            if (!isLarge)
                continue;
            if (!first)
                parts.add(",");
            if (!array)
                parts.add(stringify(names[at]) + ":");
            first = false;
            write(next, large, parts);
            from = at + 1;
        }
        parts.add(array ? "]" : "}");
    }

    jsonSelectionLength = function (values, limit) {
        return measure(values, limit);
    };

    jsonSelectionText = function (values, length) {
        try {
            if (!(length > jsonSelectionPart))
                return stringify(values);
            var large = new Map([[values, length]]);
            measure(values, Infinity, large, jsonSelectionPart);
            var parts = new Parts();
            write(values, large, parts);
            parts.close();
            return parts.done;
        } catch (error) {
            return jsonFailure(error, "depth");
        }
    };
})(JSON.stringify, Object.keys, Array.isArray, Array.prototype.join, jsonPieces.define);
