// What the Path node calls, evaluated after the bundled library.
//
// jsonPath(value, expression, "VALUE") returns the array of the values the expression selects,
// or false when nothing can be selected (no value, an expression the library refuses).
// Filters run through the library's own evaluator of a safe expression subset, never eval, so a
// filter reaches nothing but the value it is given.
var jsonPath = (function (library) {
    return function jsonPath(json, path, resultType) {
        if (json === undefined || typeof path !== "string")
            return false;
        try {
            return library.JSONPath({
                path: path,
                json: json,
                resultType: resultType === "PATH" ? "path" : "value",
                wrap: true,
                eval: "safe"
            });
        } catch (error) {
            return false;
        }
    };
})(JSONPath);

// The length of the JSON texts that JSON.stringify would write for the selected `values`, with a
// comma between each (the selection's array without its brackets, so a selection of the whole
// document measures no more than the document), counting each value in full however often the
// selection holds it, or the first count past `limit`: the walk stops there. A query that selects
// one deep subtree once per level it is nested in would otherwise be measured by writing
// gigabytes. The walk keeps its own stack, so any depth that JSON.parse accepts is measured.
var jsonSelectionLength = (function () {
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

    return function jsonSelectionLength(values, limit) {
        var pending = [];
        for (var v = values.length - 1; v >= 0; --v)
            pending.push(values[v]);
        var length = values.length > 0 ? values.length - 1 : 0;
        while (pending.length > 0 && length <= limit) {
            var next = pending.pop();
            if (next === null || next === undefined || typeof next === "function" ||
                typeof next === "symbol") {
                length += 4;
            } else if (typeof next === "string") {
                length += stringLength(next);
            } else if (typeof next === "number") {
                length += isFinite(next) ? String(next).length : 4;
            } else if (typeof next === "boolean") {
                length += next ? 4 : 5;
            } else if (Array.isArray(next)) {
                length += next.length > 0 ? next.length + 1 : 2;
                for (var i = next.length - 1; i >= 0; --i)
                    pending.push(next[i]);
            } else {
                var keys = Object.keys(next);
                length += keys.length > 0 ? keys.length + 1 : 2;
                for (var k = keys.length - 1; k >= 0; --k) {
                    length += stringLength(keys[k]) + 1;
                    pending.push(next[keys[k]]);
                }
            }
        }
        return length;
    };
})();
