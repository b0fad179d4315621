// The token class that scripts make highlight tokens with, as `HighlightToken`. Evaluated before
// the library and the glue; evaluates to the function the application reads a result with, which
// no script can reach or replace.
//
// HighlightToken.tokenWithLocationLengthType(location, length, type) makes a token; scripts read
// `range` ({location, length}) and `type`, and may assign `type`. Only objects made here count as
// tokens: the class's private fields are its brand, so a look-alike object is refused.
(function (global) {
    'use strict';

    const limit = Number.MAX_SAFE_INTEGER;
    function integer(value) {
        const number = Number(value);
        if (!Number.isFinite(number))
            return 0;
        return Math.max(-limit, Math.min(limit, Math.trunc(number)));
    }

    class LHighlightToken {
        #location;
        #length;
        #type;

        constructor(location, length, type) {
            this.#location = location;
            this.#length = length;
            this.#type = type;
        }

        get range() {
            return {location: this.#location, length: this.#length};
        }

        get type() {
            return this.#type;
        }

        set type(value) {
            this.#type = String(value);
        }

        // All or nothing: a Float64Array of (location, length, type index) per token and the list
        // of types, or null when the result is not an array of tokens.
        static collect(result) {
            if (!Array.isArray(result))
                return null;
            const count = result.length;
            const numbers = new Float64Array(count * 3);
            const types = [];
            const index = new Map();
            for (let i = 0; i < count; i++) {
                const token = result[i];
                if (token === null || typeof token !== 'object' || !(#location in token))
                    return null;
                let t = index.get(token.#type);
                if (t === undefined) {
                    t = types.length;
                    types.push(token.#type);
                    index.set(token.#type, t);
                }
                numbers[i * 3] = token.#location;
                numbers[i * 3 + 1] = token.#length;
                numbers[i * 3 + 2] = t;
            }
            return {numbers: numbers, types: types};
        }
    }

    const factory = Object.freeze({
        tokenWithLocationLengthType(location, length, type) {
            if (arguments.length < 3)
                throw new TypeError('tokenWithLocationLengthType needs a location, a length and a type');
            return new LHighlightToken(integer(location), integer(length), String(type));
        },
    });
    Object.defineProperty(global, 'HighlightToken', {value: factory, enumerable: false});
    return (result) => LHighlightToken.collect(result);
})(this);
