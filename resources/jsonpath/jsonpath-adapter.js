// The one function the Path node calls, evaluated after the bundled library:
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
