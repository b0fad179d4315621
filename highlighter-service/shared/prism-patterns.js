// Build step helper: rewrites regular expressions of the highlighting library into equivalent forms
// that JavaScriptCore's regular expression compiler runs in linear time.
//
// JavaScriptCore's regex JIT saves backtracking state for every iteration of a quantified group
// in a small fixed buffer; a group that iterates once per character (the usual "escape or any
// other character" loop of string patterns) overflows it on long strings, and the whole match
// then runs again in the much slower interpreter. Groups quantified with `+` or `{n,}` are never
// compiled at all. The rewrites below take such groups apart without changing what the pattern
// matches, where it matches, or the order in which a backtracking engine tries the choices, so
// every token stays where the unmodified library puts it:
//
// - `(?:X)+` and `(?:X){n,}` become X written n times then `(?:X)*` (X without captures);
// - a negative lookahead of one character in front of an alternation moves into each
//   alternative, and in front of a one-character atom it becomes a character class;
// - alternatives of one character each merge into one character class;
// - a negative lookahead of a longer text in front of a one-character atom splits the atom into
//   the characters the text cannot start with and, still guarded, those it can;
// - `(?:C|M1|...|Mk)*`, where C is one character class and every Mi starts with a character
//   outside C, becomes `C*(?:(?:M1|...|Mk)C*)*` (lazily: `*?` throughout), so the group iterates
//   once per Mi instead of once per character; when the group is small and inside at most one
//   other repeated group, its first few iterations are also written out as nested optional
//   groups in front of it, which the engine saves no state for (backtracking then tries some
//   states twice, the second time with the same result);
// - a quantified group around one character becomes a quantified class.
//
// The engine saves each iteration of a quantified group in a buffer whose entries are as large as
// the whole pattern's frame, so a long pattern falls back to the interpreter after only a few
// iterations, and then the match runs again in the interpreter from where the caller started it,
// which may be far before the text that overflowed. A pattern can also get a lookahead that its
// own structure implies (see impliedLookaheads), which rejects most places where the pattern is
// tried before its long or costly part runs, and a choice of three or more at a
// pattern's head gets a lookahead of the characters its alternatives start with (see guardHead),
// and alternatives that start with the same character share it (see factorChoices).
// Two forms with a first group of their own, which the library strips as a look-behind, are tried
// only at line starts (lineStartForm) or where a run of word characters starts (runStartForm), and
// a markdown table's patterns run in parts (partsForm), and JavaScript's regular expression
// literal as a head and steps (stepsForm).
//
// For the tokenizer, requiredUnits finds units of which every match of a pattern holds one.
//
// Character sets are computed by the running engine itself (node: the language's own semantics
// for classes, escapes and the i flag), never by a table of ours.
'use strict';

const ALL = (() => {
    let s = '';
    for (let c = 0; c < 0x10000; c++)
        s += String.fromCharCode(c);
    return s;
})();

// Sets of UTF-16 units are bitmaps of 2048 words.
const WORDS = 0x10000 / 32;
const has = (set, c) => (set[c >>> 5] >>> (c & 31)) & 1;

function combine(a, b, op) {
    const out = new Uint32Array(WORDS);
    for (let i = 0; i < WORDS; i++)
        out[i] = op(a[i], b[i]);
    return out;
}
const union = (a, b) => combine(a, b, (x, y) => x | y);
const minus = (a, b) => combine(a, b, (x, y) => x & ~y);
const disjoint = (a, b) => a.every((x, i) => (x & b[i]) === 0);
const isEmpty = (a) => a.every((x) => x === 0);
const sameSet = (a, b) => a.every((x, i) => x === b[i]);
const isFull = (a) => a.every((x) => x === 0xffffffff);

// The units that a one-character pattern matches under the given flags.
const setCache = new Map();
function charSet(text, flags) {
    const key = flags + '/' + text;
    let set = setCache.get(key);
    if (set)
        return set;
    set = new Uint32Array(WORDS);
    const plain = flags.replace(/[gy]/g, '');
    // One native pass marks every matched unit with U+FFFF, itself checked on its own.
    const marked = ALL.replace(new RegExp(text, plain + 'g'), '\uffff');
    for (let c = 0; c < 0x10000; c++) {
        const hit = c === 0xffff ? new RegExp('^(?:' + text + ')$', plain).test('\uffff')
                                 : marked.charCodeAt(c) === 0xffff;
        if (hit)
            set[c >>> 5] |= 1 << (c & 31);
    }
    setCache.set(key, set);
    return set;
}

function hex(c) {
    if ((c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a))
        return String.fromCharCode(c);
    return '\\u' + c.toString(16).padStart(4, '0');
}

function rangesOf(set, value) {
    const ranges = [];
    for (let c = 0; c < 0x10000; c++) {
        if (has(set, c) !== value)
            continue;
        let end = c;
        while (end + 1 < 0x10000 && has(set, end + 1) === value)
            end++;
        ranges.push([c, end]);
        c = end;
    }
    return ranges;
}

function classText(set) {
    const inside = rangesOf(set, 1);
    const outside = rangesOf(set, 0);
    const body = (ranges) =>
        ranges.map(([a, b]) => (a === b ? hex(a) : b === a + 1 ? hex(a) + hex(b) : hex(a) + '-' + hex(b))).join('');
    if (outside.length === 0)
        return '[\\s\\S]';
    return inside.length <= outside.length ? '[' + body(inside) + ']' : '[^' + body(outside) + ']';
}

// ---- parsing (the syntax the library's patterns use; anything else stops the rewrite) ----

class Unsupported extends Error {}

function parse(source) {
    let pos = 0;
    let captures = 0;

    function alternation() {
        const alternatives = [sequence()];
        while (source[pos] === '|') {
            pos++;
            alternatives.push(sequence());
        }
        return {type: 'alt', alternatives};
    }

    function sequence() {
        const terms = [];
        while (pos < source.length && source[pos] !== '|' && source[pos] !== ')')
            terms.push(term());
        return terms;
    }

    function term() {
        const atom = atomAt();
        const quant = quantifier();
        if (quant && (atom.type === 'assert' || (atom.type === 'group' && atom.kind !== 'plain' && atom.kind !== 'capture')))
            throw new Unsupported('quantified assertion');
        return {atom, quant};
    }

    function quantifier() {
        let min, max;
        const c = source[pos];
        if (c === '*') {
            min = 0;
            max = Infinity;
            pos++;
        } else if (c === '+') {
            min = 1;
            max = Infinity;
            pos++;
        } else if (c === '?') {
            min = 0;
            max = 1;
            pos++;
        } else if (c === '{') {
            const m = /^\{(\d+)(,(\d*))?\}/.exec(source.slice(pos));
            if (!m)
                return null; // a literal brace (Annex B)
            min = Number(m[1]);
            max = m[2] ? (m[3] === '' ? Infinity : Number(m[3])) : min;
            pos += m[0].length;
        } else {
            return null;
        }
        let greedy = true;
        if (source[pos] === '?') {
            greedy = false;
            pos++;
        }
        return {min, max, greedy};
    }

    function atomAt() {
        const start = pos;
        const c = source[pos];
        if (c === '(') {
            let kind = 'capture';
            if (source.startsWith('(?:', pos)) {
                kind = 'plain';
                pos += 3;
            } else if (source.startsWith('(?=', pos) || source.startsWith('(?!', pos)) {
                kind = source[pos + 2] === '=' ? 'ahead' : 'notAhead';
                pos += 3;
            } else if (source.startsWith('(?<=', pos) || source.startsWith('(?<!', pos)) {
                kind = source[pos + 3] === '=' ? 'behind' : 'notBehind';
                pos += 4;
            } else if (source.startsWith('(?<', pos)) {
                throw new Unsupported('named group');
            } else if (source.startsWith('(?', pos)) {
                throw new Unsupported('group modifier');
            } else {
                pos++;
                captures++;
            }
            const index = kind === 'capture' ? captures : 0;
            const body = alternation();
            if (source[pos] !== ')')
                throw new Unsupported('unbalanced group');
            pos++;
            return {type: 'group', kind, body, index};
        }
        if (c === '[') {
            pos++;
            if (source[pos] === '^')
                pos++;
            while (pos < source.length && source[pos] !== ']') {
                if (source[pos] === '\\')
                    pos++;
                pos++;
            }
            if (source[pos] !== ']')
                throw new Unsupported('unterminated class');
            pos++;
            return {type: 'char', text: source.slice(start, pos)};
        }
        if (c === '\\') {
            const next = source[pos + 1];
            if (next === undefined)
                throw new Unsupported('trailing backslash');
            if (next === 'b' || next === 'B') {
                pos += 2;
                return {type: 'assert', text: source.slice(start, pos)};
            }
            if (/[1-9]/.test(next)) {
                const m = /^\\\d+/.exec(source.slice(pos));
                pos += m[0].length;
                return {type: 'backref', text: m[0]};
            }
            if (next === 'k')
                throw new Unsupported('named back reference');
            if (next === 'c' && /[A-Za-z]/.test(source[pos + 2] || '')) {
                pos += 3;
            } else if (next === 'x' && /^[\da-fA-F]{2}$/.test(source.substr(pos + 2, 2))) {
                pos += 4;
            } else if (next === 'u' && /^[\da-fA-F]{4}$/.test(source.substr(pos + 2, 4))) {
                pos += 6;
            } else if (next === '0' && !/\d/.test(source[pos + 2] || '')) {
                pos += 2;
            } else if (/\d/.test(next)) {
                throw new Unsupported('octal escape');
            } else {
                pos += 2;
            }
            return {type: 'char', text: source.slice(start, pos)};
        }
        if (c === '^' || c === '$') {
            pos++;
            return {type: 'assert', text: c};
        }
        if (c === ')' || c === '|' || c === '*' || c === '+' || c === '?')
            throw new Unsupported('unexpected ' + c);
        pos++;
        return {type: 'char', text: c};
    }

    const tree = alternation();
    if (pos !== source.length)
        throw new Unsupported('unbalanced parenthesis');
    return {tree, captures};
}

// ---- writing back ----

function quantText(q) {
    if (!q)
        return '';
    let t;
    if (q.min === 0 && q.max === Infinity)
        t = '*';
    else if (q.min === 1 && q.max === Infinity)
        t = '+';
    else if (q.min === 0 && q.max === 1)
        t = '?';
    else if (q.min === q.max)
        t = '{' + q.min + '}';
    else
        t = '{' + q.min + ',' + (q.max === Infinity ? '' : q.max) + '}';
    return q.greedy ? t : t + '?';
}

const prefix = {capture: '(', plain: '(?:', ahead: '(?=', notAhead: '(?!', behind: '(?<=', notBehind: '(?<!'};

function atomText(atom) {
    if (atom.type === 'group')
        return prefix[atom.kind] + altText(atom.body) + ')';
    return atom.text;
}

function altText(alt) {
    return alt.alternatives.map((seq) => seq.map((t) => atomText(t.atom) + quantText(t.quant)).join('')).join('|');
}

// ---- facts about terms ----

function hasCapture(node) {
    if (node.type === 'alt')
        return node.alternatives.some((seq) => seq.some((t) => hasCapture(t.atom)));
    if (node.type === 'group')
        return node.kind === 'capture' || hasCapture(node.body);
    return false;
}

// The set of the one character a term consumes, when it consumes exactly one and asserts nothing.
function singleSet(term, flags) {
    if (term.quant)
        return null;
    const atom = term.atom;
    if (atom.type === 'char')
        return charSet(atom.text, flags);
    if (atom.type === 'group' && atom.kind === 'plain') {
        let set = null;
        for (const seq of atom.body.alternatives) {
            if (seq.length !== 1)
                return null;
            const s = singleSet(seq[0], flags);
            if (!s)
                return null;
            set = set ? union(set, s) : s;
        }
        return set;
    }
    return null;
}

const EMPTY = new Uint32Array(WORDS);

// What a term's atom can start with: {set, nullable}, or null when unknown (back references).
// Assertions and lookarounds consume nothing: they start with nothing and may be passed.
function atomFirst(atom, flags) {
    if (atom.type === 'char')
        return {set: charSet(atom.text, flags), nullable: false};
    if (atom.type === 'assert')
        return {set: EMPTY, nullable: true};
    if (atom.type === 'group') {
        if (atom.kind !== 'plain' && atom.kind !== 'capture')
            return {set: EMPTY, nullable: true};
        let set = EMPTY;
        let nullable = false;
        for (const seq of atom.body.alternatives) {
            const f = seqFirst(seq, flags);
            if (!f)
                return null;
            set = union(set, f.set);
            nullable = nullable || f.nullable;
        }
        return {set, nullable};
    }
    return null;
}

// The characters a sequence can consume first, and whether it can match without consuming.
function seqFirst(seq, flags) {
    let set = EMPTY;
    for (const term of seq) {
        const f = atomFirst(term.atom, flags);
        if (!f)
            return null;
        set = union(set, f.set);
        if (!f.nullable && !(term.quant && term.quant.min === 0))
            return {set, nullable: false};
    }
    return {set, nullable: true};
}

// The characters that can come next after seq[from..], with `follow` what can come after the
// sequence (null: unknown, or the match may end there); null when not known for certain.
function restFirst(seq, from, follow, flags) {
    const f = seqFirst(seq.slice(from), flags);
    if (!f)
        return null;
    if (!f.nullable)
        return f.set;
    return follow ? union(f.set, follow) : null;
}

// The set of characters a sequence must start with, for a sequence that always consumes one.
function firstSet(seq, flags) {
    const f = seqFirst(seq, flags);
    return f && !f.nullable ? f.set : null;
}

const star = {min: 0, max: Infinity, greedy: true};

function classTerm(set) {
    return {atom: {type: 'char', text: classText(set)}, quant: null};
}

// (?=[set]), as a guard: it only rejects places where what follows it cannot match.
function lookaheadTerm(set) {
    return {atom: {type: 'group', kind: 'ahead', body: {type: 'alt', alternatives: [[classTerm(set)]]}}, quant: null,
            guard: set};
}

function plainGroup(alternatives, quant) {
    return {atom: {type: 'group', kind: 'plain', body: {type: 'alt', alternatives}}, quant};
}

// ---- the rewrites, bottom-up ----

function rewriteAlt(alt, flags, follow, depth) {
    const alternatives = [];
    for (const seq of alt.alternatives.map((s) => rewriteSeq(s, flags, follow, depth))) {
        // (?:A|(?:B|C)|D) is (?:A|B|C|D): one level of choices for the rules below.
        const only = seq.length === 1 ? seq[0] : null;
        if (only && !only.quant && only.atom.type === 'group' && only.atom.kind === 'plain')
            alternatives.push(...only.atom.body.alternatives);
        else
            alternatives.push(seq);
    }
    return {type: 'alt', alternatives};
}

// `depth`: how many repeated groups the sequence is inside.
function rewriteSeq(seq, flags, follow, depth) {
    let out = [];
    for (let i = 0; i < seq.length; i++) {
        const term = seq[i];
        let atom = term.atom;
        if (atom.type === 'group') {
            // What follows a group's body is known only where the group is passed once.
            const bodyFollow = !term.quant && (atom.kind === 'plain' || atom.kind === 'capture')
                ? restFirst(seq, i + 1, follow, flags)
                : null;
            const repeated = term.quant && term.quant.max > 1 ? 1 : 0;
            atom = {...atom, body: rewriteAlt(atom.body, flags, bodyFollow, depth + repeated)};
        }
        out.push(...rewriteTerm({atom, quant: term.quant}, flags, depth, closedThenTested(seq, i, flags)));
    }
    out = foldLookaheads(out, flags);
    return guardGroups(out, flags, follow);
}

// A quantified group that may be skipped costs the engine a saved state at every position it
// is tried; a one-character lookahead of what the group or its continuation can start with
// turns most of those tries into one comparison.
function guardGroups(seq, flags, follow) {
    const out = [];
    for (let i = 0; i < seq.length; i++) {
        const term = seq[i];
        const atom = term.atom;
        if (term.quant && term.quant.min === 0 && atom.type === 'group' &&
            (atom.kind === 'plain' || atom.kind === 'capture')) {
            const own = atomFirst(atom, flags);
            const rest = restFirst(seq, i + 1, follow, flags);
            if (own && rest) {
                const guard = union(own.set, rest);
                if (!isFull(guard))
                    out.push(lookaheadTerm(guard));
            }
        }
        out.push(term);
    }
    return out;
}

// (?!X) in front of an alternation or a one-character atom.
function foldLookaheads(seq, flags) {
    const out = [];
    for (let i = 0; i < seq.length; i++) {
        const t = seq[i];
        const next = seq[i + 1];
        if (t.atom.type === 'group' && t.atom.kind === 'notAhead' && !hasCapture(t.atom.body) &&
            next && !next.quant) {
            const body = t.atom.body;
            const excluded = body.alternatives.every((s) => s.length === 1 && singleSet(s[0], flags))
                ? body.alternatives.map((s) => singleSet(s[0], flags)).reduce(union)
                : null;
            const folded = excluded ? foldInto(next, t, excluded, flags) : splitByFirst(next, t, flags);
            if (folded) {
                out.push(folded);
                i++;
                continue;
            }
        }
        out.push(t);
    }
    return out;
}

// (?!X)A, X one character: into each alternative of A, and into A's first character.
function foldInto(term, lookahead, excluded, flags) {
    const single = singleSet(term, flags);
    if (single && term.atom.type === 'char')
        return classTerm(minus(single, excluded));
    if (term.atom.type !== 'group' || term.atom.kind !== 'plain')
        return null;
    const alternatives = [];
    for (const seq of term.atom.body.alternatives) {
        if (seq.length === 0)
            return null;
        const s = singleSet(seq[0], flags);
        const f = firstSet(seq, flags);
        if (f && disjoint(f, excluded)) {
            alternatives.push(seq);
        } else if (s) {
            const rest = minus(s, excluded);
            if (!isEmpty(rest)) // otherwise the alternative can never match here
                alternatives.push([classTerm(rest), ...seq.slice(1)]);
        } else {
            alternatives.push([lookahead, ...seq]);
        }
    }
    if (alternatives.length === 0)
        return classTerm(EMPTY);
    return plainGroup(alternatives.map((seq) => foldLookaheads(seq, flags)), null);
}

// (?!W)X, X one character and W longer: W cannot match where X takes a character that W cannot
// start with, so (?!W)X is (?:[X outside W's first]|(?!W)[X inside W's first]).
function splitByFirst(term, lookahead, flags) {
    const single = singleSet(term, flags);
    if (!single || term.atom.type !== 'char')
        return null;
    let first = EMPTY;
    for (const seq of lookahead.atom.body.alternatives) {
        const f = firstSet(seq, flags);
        if (!f)
            return null;
        first = union(first, f);
    }
    const free = minus(single, first);
    if (isEmpty(free))
        return null;
    const guarded = minus(single, free);
    if (isEmpty(guarded))
        return term;
    return plainGroup([[classTerm(free)], [lookahead, classTerm(guarded)]], null);
}

// Whether the sequence ends with one character and a lookahead right after seq[i]: the closing
// quote of a string and a test of what follows it, as in a JSON property name.
function closedThenTested(seq, i, flags) {
    const close = seq[i + 1];
    const test = seq[i + 2];
    return i + 3 === seq.length && !close.quant && singleSet(close, flags) !== null && !test.quant &&
        test.atom.type === 'group' && (test.atom.kind === 'ahead' || test.atom.kind === 'notAhead');
}

function rewriteTerm(term, flags, depth, tested = false) {
    const {atom, quant} = term;
    if (atom.type !== 'group' || atom.kind !== 'plain' || hasCapture(atom.body))
        return [term];
    // Alternatives of one character each, or a group around one character: one class. A
    // quantified group is a subpattern the engine saves state for on every iteration, a
    // quantified class is not.
    const single = singleSet({atom, quant: null}, flags);
    if (single)
        return [{atom: {type: 'char', text: classText(single)}, quant}];
    if (!quant)
        return [term];
    // X+ and X{n,}: n copies, then X*.
    if (quant.greedy && quant.max === Infinity && quant.min > 0 && quant.min <= 3) {
        const copies = [];
        for (let i = 0; i < quant.min; i++)
            copies.push({atom, quant: null});
        return [...copies, ...rewriteTerm({atom, quant: star}, flags, depth, tested)];
    }
    if (quant.min === 0 && quant.max === Infinity)
        return unroll(atom, quant, flags, depth, tested) || [term];
    return [term];
}

// (?:C|M1|...|Mk)* with C one character class and each Mi starting outside C.
function unroll(atom, quant, flags, depth, tested) {
    const singles = [];
    const multis = [];
    for (const seq of atom.body.alternatives) {
        const s = seq.length === 1 ? singleSet(seq[0], flags) : null;
        if (s)
            singles.push(s);
        else
            multis.push(seq);
    }
    if (singles.length === 0 || multis.length === 0)
        return null;
    const c = singles.reduce(union);
    for (const seq of multis) {
        const f = firstSet(seq, flags);
        if (!f || !disjoint(f, c))
            return null;
    }
    const cStar = {atom: {type: 'char', text: classText(c)}, quant};
    const inner = multis.length === 1 ? multis[0] : [plainGroup(multis, null)];
    const step = [...inner, cStar];
    return [cStar, ...firstSteps(step, quant, depth, tested), plainGroup([step], quant)];
}

// The first iterations of a loop written out as nested optional groups, for which the engine
// saves no state, so that a short text's iterations (a regular expression literal's escapes, a
// string's) stay within its buffer and the match is not run again in the interpreter. Greedy
// loops of a small step only, inside at most one other repeated group: the copies grow the frame
// that every saved iteration takes, and the frame is that of the pattern's largest alternative,
// which the deepest loops usually belong to. Not for a loop that its sequence's end closes and then
// tests (`tested`): where the test fails, as it does for every JSON value string that the property
// pattern meets, the engine backtracks through each written step before it gives the place up,
// which made the property pattern three times slower on a JSON file than the loop alone.
const writtenSteps = 6;
function firstSteps(step, quant, depth, tested) {
    if (tested || !quant.greedy || depth > 1 || step.some((t) => t.atom.type === 'group'))
        return [];
    let nested = [];
    for (let i = 0; i < writtenSteps; i++)
        nested = [plainGroup([[...step, ...nested]], {min: 0, max: 1, greedy: true})];
    return nested;
}

// ---- a captured quote and its back references ----

function mapTerms(node, f) {
    return {...node, alternatives: node.alternatives.map((seq) => seq.map((t) => mapTerm(t, f)))};
}

function mapTerm(term, f) {
    const atom = term.atom.type === 'group' ? {...term.atom, body: mapTerms(term.atom.body, f)} : term.atom;
    return f({atom, quant: term.quant});
}

function countBackrefs(node, text) {
    let n = 0;
    mapTerms(node, (t) => {
        if (t.atom.type === 'backref' && t.atom.text === text)
            n++;
        return t;
    });
    return n;
}

// The first units of `set`, at most `max` + 1 of them.
function unitsOf(set, max) {
    const units = [];
    for (let c = 0; c < 0x10000 && units.length <= max; c++) {
        if (has(set, c))
            units.push(c);
    }
    return units;
}

// The strings a group's body chooses from, as lists of units, or null unless it is a choice of at
// most four strings of single characters, each without another case under the i flag.
function literalChoices(body, flags) {
    if (body.alternatives.length > 4)
        return null;
    const strings = [];
    for (const seq of body.alternatives) {
        if (seq.length === 0)
            return null;
        const units = [];
        for (const t of seq) {
            if (t.quant || t.atom.type !== 'char')
                return null;
            const set = charSet(t.atom.text, flags);
            const only = unitsOf(set, 1);
            if (only.length !== 1 || !sameSet(set, charSet(t.atom.text, flags.replace('i', ''))))
                return null;
            units.push(only[0]);
        }
        strings.push(units);
    }
    return strings;
}

// `(["'])X`, where the group is the pattern's last and X refers back to it, becomes
// `(?:"X'|'X'')` with each back reference written as the character it stands for: the engine
// compiles no back reference, and the lookaheads and groups of X can then be rewritten as above.
// Only one of the alternatives can match where the group matched a character, so the pattern
// matches the same text at the same place; it loses that group, which nothing reads unless it is
// the first (the library takes a look-behind from the first group). The group may stand inside
// another (Python's formatted strings: a prefix, then a choice of quotes), when every back
// reference to it follows it in the same sequence. With the i flag a back reference matches the
// captured text in any case, the same as the character itself only where it has no other case, as
// quotes do. A group that chooses between strings (`("""|''')[\s\S]*?\1`, Python's triple quotes)
// becomes one alternative per string in the same way: the engine tries them in the order the group
// did, each going on with the rest as the group's choice would have, so it finds the same match;
// and the lazy loop then looks for the closing string instead of comparing the back reference at
// every character.
function expandCapturedChars(tree, captures, flags, firstGroupRead) {
    const ref = '\\' + captures;
    const all = countBackrefs(tree, ref);
    if (captures === 0 || (captures === 1 && firstGroupRead) || all === 0)
        return tree;
    const caseless = (term, set) => !/i/.test(flags) || sameSet(set, singleSet(term, flags.replace('i', '')));
    const expandSeq = (seq) => {
        const i = seq.findIndex((t) => t.atom.type === 'group' && t.atom.index === captures);
        if (i < 0) {
            return seq.map((t) => (t.atom.type === 'group'
                ? {atom: {...t.atom, body: {...t.atom.body, alternatives: t.atom.body.alternatives.map(expandSeq)}},
                    quant: t.quant}
                : t));
        }
        if (seq[i].quant)
            return seq;
        // The captured text: a class or a choice of single characters, or a choice of strings.
        const captured = {atom: {type: 'group', kind: 'plain', body: seq[i].atom.body}, quant: null};
        const set = singleSet(captured, flags);
        const rest = seq.slice(i + 1);
        if (countBackrefs({alternatives: [rest]}, ref) !== all)
            return seq;
        let strings = null;
        if (set) {
            const chars = unitsOf(set, 4);
            if (caseless(captured, set) && chars.length <= 4)
                strings = chars.map((c) => [c]);
        } else {
            strings = literalChoices(seq[i].atom.body, flags);
        }
        if (!strings)
            return seq;
        const alternatives = strings.map((units) => {
            const chars = units.map((c) => ({atom: {type: 'char', text: hex(c)}, quant: null}));
            const written = (t) => {
                if (t.atom.type !== 'backref' || t.atom.text !== ref)
                    return t;
                return chars.length === 1 ? {atom: chars[0].atom, quant: t.quant} : plainGroup([chars], t.quant);
            };
            return [...chars, ...rest.map((t) => mapTerm(t, written))];
        });
        return [...seq.slice(0, i), plainGroup(alternatives, null)];
    };
    return {type: 'alt', alternatives: tree.alternatives.map(expandSeq)};
}

// ---- the first choice a pattern makes ----

// The engine tries a pattern at every position of the text, and at each it tries the
// alternatives of a choice one after the other, even where the next character starts none of
// them (some forty keywords, or the fourteen operators of JavaScript, at every character of a
// file). A lookahead of the characters they can start with rejects such a position in one
// comparison, and passes wherever one of them may match, so the pattern matches as before. Only
// where the lookahead rejects at least half of the ASCII characters, and only for a choice of
// three or more at the pattern's head, which the engine reaches at every position: the
// whole pattern, or a group in front of which stand only assertions and the first group that the
// library reads as a look-behind.
const headChoices = 3;

function choiceGuard(alternatives, flags) {
    if (alternatives.length < headChoices)
        return null;
    let set = EMPTY;
    for (const seq of alternatives) {
        const first = firstSet(seq, flags);
        if (!first)
            return null;
        set = union(set, first);
    }
    let ascii = 0;
    for (let c = 0; c < 0x80; c++)
        ascii += has(set, c);
    // A lookahead that passes most characters costs more than it saves.
    if (ascii > 0x40)
        return null;
    return lookaheadTerm(set);
}

function guardHead(tree, flags, firstGroupRead) {
    const whole = choiceGuard(tree.alternatives, flags);
    if (whole)
        return {type: 'alt', alternatives: [[whole, plainGroup(tree.alternatives, null)]]};
    if (tree.alternatives.length !== 1)
        return tree;
    const seq = tree.alternatives[0];
    for (let i = 0; i < seq.length; i++) {
        const {atom, quant} = seq[i];
        if (atom.type === 'assert')
            continue;
        if (atom.type !== 'group' || quant)
            break;
        if (atom.kind === 'capture' && atom.index === 1 && firstGroupRead)
            continue;
        const guard = atom.kind === 'plain' || atom.kind === 'capture'
            ? choiceGuard(atom.body.alternatives, flags)
            : null;
        if (guard)
            return {type: 'alt', alternatives: [[...seq.slice(0, i), guard, ...seq.slice(i)]]};
        break;
    }
    return tree;
}

// Where a pattern may start with few characters, the engine finds the places where it can start
// by itself, faster than it tries a guard there: it looks ahead over the first characters of the
// pattern for a character of a small set, and skips the places where none is. It does so only
// where the pattern does not start with a lookahead, where the set holds at most 16 of the 128
// classes of characters it tells apart (a character's low seven bits), and where it can read the
// first characters off the pattern (see plainStart). A guard in front of such a pattern made it
// slower: Python's strings, operators and formatted strings took from a quarter longer to three
// times as long to search for. Such a guard goes. Where the engine does not look ahead
// (JavaScript's operators, one of which starts with a repeated character), the guard stays:
// without it, the pattern took four times as long on a line without an operator.
const engineStartClasses = 16;

function fewStartClasses(set) {
    const classes = new Set();
    for (let c = 0; c < 0x10000 && classes.size <= engineStartClasses; c++) {
        if (has(set, c))
            classes.add(c & 0x7f);
    }
    return classes.size <= engineStartClasses;
}

// Whether the sequence from `from` starts, after word boundaries, with a one-character atom that
// is not repeated, or with a group passed once or skipped whose every choice starts so (and, where
// it may be skipped, what follows it too): the first characters the engine's look-ahead reads.
function plainStart(seq, from) {
    for (let i = from; i < seq.length; i++) {
        const {atom, quant} = seq[i];
        if (atom.type === 'assert' && /^\\[bB]$/.test(atom.text))
            continue;
        if (atom.type === 'char')
            return quant === null;
        if (atom.type !== 'group' || (atom.kind !== 'plain' && atom.kind !== 'capture'))
            return false;
        const skipped = quant !== null;
        if (skipped && (quant.min !== 0 || quant.max !== 1))
            return false;
        if (!atom.body.alternatives.every((alt) => plainStart(alt, 0)))
            return false;
        return !skipped || plainStart(seq, i + 1);
    }
    return false;
}

function withoutStartGuards(tree) {
    return {
        type: 'alt',
        alternatives: tree.alternatives.map((seq) => {
            const i = seq.findIndex((term) => term.atom.type !== 'assert' || !/^\\[bB]$/.test(term.atom.text));
            const redundant = i >= 0 && seq[i].guard && fewStartClasses(seq[i].guard) && plainStart(seq, i + 1);
            return redundant ? [...seq.slice(0, i), ...seq.slice(i + 1)] : seq;
        }),
    };
}

// ---- choices that share their first character ----

// The engine tries a choice's alternatives one after the other, each from its first character, so
// a list of keywords costs a comparison per keyword wherever it is tried (Python's seventy
// built-in names at every word). Alternatives that start with the same character become that
// character and a choice of their rests: `(?:abs|all|bin)` is `(?:a(?:bs|ll)|bin)`. An alternative
// moves ahead of others only where no text can start both (their first characters differ), so the
// engine finds the same matches in the same order. Not inside a repeated group, where each nested
// choice makes every saved iteration larger, nor in a choice with captures, whose numbers follow
// their place in the pattern.
function factorChoices(alt, flags, repeated) {
    const alternatives = alt.alternatives.map((seq) => seq.map((term) => {
        if (term.atom.type !== 'group')
            return term;
        const inLoop = repeated || Boolean(term.quant && term.quant.max > 1);
        return {...term, atom: {...term.atom, body: factorChoices(term.atom.body, flags, inLoop)}};
    }));
    const choice = {type: 'alt', alternatives};
    if (repeated || alternatives.length < headChoices || hasCapture(choice))
        return choice;
    const groups = [];
    for (const seq of alternatives) {
        const head = seq.length > 0 && seq[0].atom.type === 'char' && !seq[0].quant ? seq[0].atom.text : null;
        const first = head !== null ? charSet(head, flags) : firstSet(seq, flags) || FULL;
        const at = head === null ? -1 : groups.findLastIndex((g) => g.head === head);
        if (at >= 0 && groups.slice(at + 1).every((g) => disjoint(g.first, first)))
            groups[at].members.push(seq);
        else
            groups.push({head, first, members: [seq]});
    }
    if (groups.length === alternatives.length)
        return choice;
    return {
        type: 'alt',
        alternatives: groups.map(({members}) => (members.length === 1
            ? members[0]
            : [members[0][0], plainGroup(members.map((seq) => seq.slice(1)), null)])),
    };
}

// ---- lookaheads a pattern implies ----

// A JavaScript method's parameters: the name before them is tried against some forty keywords at
// the start of every identifier, but only a name followed by "(" can match, which one scan of the
// name tells.
const jsKeywords = 'as|async|await|break|case|catch|class|const|continue|debugger|default|delete|do|else|' +
    'enum|export|extends|finally|for|from|function|get|if|implements|import|in|instanceof|interface|' +
    'let|new|null|of|package|private|protected|public|return|set|static|super|switch|this|throw|' +
    'try|typeof|undefined|var|void|while|with|yield';
const jsName = /(?!\s)[_$a-zA-Z\xA0-\uFFFF](?:(?!\s)[$\w\xA0-\uFFFF])*/.source;
const jsParameters = /((?:\b|\s|^)(?!(?:__KEYWORDS__)(?![$\w\xA0-\uFFFF]))(?:__NAME__\s*)\(\s*|\]\s*\(\s*)(?!\s)(?:[^()\s]|\s+(?![\s)])|\([^()]*\))+(?=\s*\)\s*\{)/
    .source.replace('__KEYWORDS__', () => jsKeywords).replace('__NAME__', () => jsName);

// Each lookahead goes right after the first `after` of the rewritten pattern, in the form the
// rewrites give it.
const impliedLookaheads = [
    {
        source: jsParameters,
        flags: '',
        after: '((?:\\b|\\s|^)',
        lookahead: '(?=' + jsName + '\\s*\\()',
    },
];

// `rewritten` (the equivalent of `source`) with the lookahead that `source` implies, if it is one
// of the patterns above.
function withImpliedLookahead(source, flags, rewritten) {
    const implied = impliedLookaheads.find((p) => p.source === source && p.flags === flags);
    const at = implied ? rewritten.indexOf(implied.after) : -1;
    if (at < 0)
        return rewritten;
    const end = at + implied.after.length;
    const lookahead = rewritePattern(implied.lookahead, flags) || implied.lookahead;
    return rewritten.slice(0, end) + lookahead + rewritten.slice(end);
}

// The parsed pattern, or null when it uses syntax outside what we parse.
function parseOrNull(source) {
    try {
        return parse(source);
    } catch (e) {
        if (e instanceof Unsupported)
            return null;
        throw e;
    }
}

// The rewritten source, or null when nothing changed or the pattern is outside what we parse.
// `firstGroupRead`: the library reads the pattern's first group (a look-behind uses it).
function rewritePattern(source, flags, firstGroupRead = true) {
    if (/[uv]/.test(flags))
        return null;
    const parsed = parseOrNull(source);
    if (!parsed)
        return null;
    const tree = expandCapturedChars(parsed.tree, parsed.captures, flags, firstGroupRead);
    const rewritten = factorChoices(
        withoutStartGuards(guardHead(rewriteAlt(tree, flags, null, 0), flags, firstGroupRead)), flags, false);
    const out = withImpliedLookahead(source, flags, altText(rewritten));
    if (out === source)
        return null;
    new RegExp(out, flags); // must stay a valid pattern
    return out;
}

// ---- a pattern that starts with one character and the rest of its line ----

// When `C.*R` (C one character that is not a line break, `.` without the s flag) matches at some
// character of a line, it matches at the line's first character of C too: `.*` reaches from there
// over the same characters to the same places. The engine tries every position in turn, so the
// match it finds starts at a line's first character of C, but on a line where the pattern fails
// it scans the rest of the line again from every character of C: a cost that grows with the
// square of the line. `^([^C and line breaks]*)C.*R` with the m flag finds the same match, with
// the text in front of it as its first group, and is tried once a line, since the engine rejects
// every other position at `^`. The library strips that group when told to read it as a
// look-behind. This holds only where the library runs the pattern on a text from its start, as
// it does for patterns that are not greedy: a greedy one is run from the middle of a line too,
// where `^` does not match.
//
// The equivalent source with its new first group, or null when the pattern does not have that
// form.
const LINE_BREAKS = charSet('[\\n\\r\\u2028\\u2029]', '');
const FULL = new Uint32Array(WORDS).fill(0xffffffff);

function lineStartForm(source, flags) {
    if (!/m/.test(flags) || /[suvy]/.test(flags))
        return null;
    const parsed = parseOrNull(source);
    if (!parsed)
        return null;
    if (parsed.captures !== 0 || parsed.tree.alternatives.length !== 1)
        return null;
    const [first, rest] = parsed.tree.alternatives[0];
    const set = first ? singleSet(first, flags) : null;
    if (!set || !disjoint(set, LINE_BREAKS) || !rest || rest.atom.type !== 'char' ||
        rest.atom.text !== '.' || !rest.quant || rest.quant.min !== 0 ||
        rest.quant.max !== Infinity || !rest.quant.greedy)
        return null;
    const body = rewritePattern(source, flags, false) || source;
    const out = '^(' + classText(minus(minus(FULL, set), LINE_BREAKS)) + '*)' + body;
    new RegExp(out, flags); // must stay a valid pattern
    return out;
}

// ---- a pattern that starts with a run of word characters ----

// `A B* R` (A and B classes, every character of A also in B) tried at a character of A fails
// there if it failed one character earlier at another character of A: from the earlier place,
// B* reaches over the same characters to the same ends, and R, which reads no group, sees the
// same text after each end. The engine tries every position in turn, so on a run of word
// characters that the pattern fails at (a name that no "(" follows, for JavaScript's function
// pattern) it scans the rest of the run again from each of its characters: a cost that grows with
// the square of the run. `(^|[^A])A B* R`, whose first group the library strips as a
// look-behind, is tried only at the text's start and after a character outside A, and finds the
// same match. An optional character C in front (`#?` for private names), outside B, gets a third
// choice `(?=C)` between those two, so that the pattern is still tried with C at C's place. Only
// where the library runs the pattern on a text from its start and reads no look-behind of it.
//
// The equivalent source with its new first group, or null when the pattern does not have that
// form.
function runStartForm(source, flags) {
    if (/[iuvy]/.test(flags))
        return null;
    const body = rewritePattern(source, flags, false) || source;
    const parsed = parseOrNull(body);
    if (!parsed || parsed.tree.alternatives.length !== 1)
        return null;
    let backrefs = 0;
    mapTerms(parsed.tree, (t) => {
        backrefs += t.atom.type === 'backref';
        return t;
    });
    if (backrefs > 0)
        return null;
    const seq = parsed.tree.alternatives[0];
    const optional = (t) => t && t.quant && t.quant.min === 0 && t.quant.max === 1;
    const prefix = optional(seq[0]) ? singleSet({atom: seq[0].atom, quant: null}, flags) : null;
    if (optional(seq[0]) && !prefix)
        return null;
    const at = prefix ? 1 : 0;
    const first = seq[at] ? singleSet(seq[at], flags) : null;
    const run = seq[at + 1];
    const repeated = run && run.quant && run.quant.min === 0 && run.quant.max === Infinity
        ? singleSet({atom: run.atom, quant: null}, flags)
        : null;
    if (!first || !repeated || !isEmpty(minus(first, repeated)) ||
        (prefix && !disjoint(prefix, repeated)))
        return null;
    const out = '(^|' + (prefix ? '(?=' + classText(prefix) + ')|' : '') +
        classText(minus(FULL, first)) + ')' + body;
    new RegExp(out, flags); // must stay a valid pattern
    return out;
}

// ---- a markdown table, in parts ----

// A markdown table: a row of cells, the line of dashes under it, and more rows.
const tableCell = /(?:\\.|``(?:[^`\r\n]|`(?!`))+``|`[^`\r\n]+`|[^\\|\r\n`])+/.source;
const tableRow = /\|?__(?:\|__)+\|?(?:(?:\n|\r\n?)|(?![\s\S]))/.source.replace(/__/g, () => tableCell);
// The row without the line break it ends with.
const tableRowCells = /\|?__(?:\|__)+\|?/.source.replace(/__/g, () => tableCell);
const tableLine = /\|?[ \t]*:?-{3,}:?[ \t]*(?:\|[ \t]*:?-{3,}:?[ \t]*)+\|?(?:\n|\r\n?)/.source;

// The engine keeps the state of a quantified group's iterations for backtracking in the fixed
// buffer above even where nothing after the group can fail, and so it does for a group inside the
// body of another; only a group that is the pattern's last term, in a pattern without capturing
// groups, keeps none. A markdown table's pattern repeats rows, each row its cells and code spans:
// on a table of 22 rows and 13 columns the buffer overflows whatever form the pattern takes, and
// the whole match then runs in the interpreter from the start of the text, tens of milliseconds
// for that table of 4,700 characters, where node takes a fraction of one. The table's patterns
// run in parts instead, none of which keeps more than a few iterations.
//
// A row is one line: it ends at the first line break (no cell holds one) and takes that break, so
// it matches a whole line or nothing. The glue matches a row as the first of `rowForms` that
// reaches the end of the line (a line break or the end of the text), and then takes the break.
// - fastRow, on a line without "``": the row's elements (an escape, a code span in single
//   backticks, any other character but "|", "\" and "`") read as runs of plain characters
//   between the others, in one loop that is the pattern's last term, with "|" only where no "|"
//   follows (no cell is empty). In front of it: no "``" on the line, an element first, and the
//   line is not one cell between optional "|" (at least two cells). It reaches the end of the line
//   exactly where the row matches the line.
// - On a line with "``", whose code spans in double backticks hold a loop of their own, the row's
//   own form without its line break, up to the end of the line.
function rowForms(flags) {
    const plain = '[^\\\\|\\r\\n`]*';
    const special = '(?:\\\\.|`[^`\\r\\n]+`)';
    const lineEnd = '(?:[\\r\\n]|(?![\\s\\S]))';
    const fastRow = '(?![^\\r\\n]*``)(?!\\|?' + plain + '(?:' + special + plain + ')*\\|?' + lineEnd +
        ')\\|?(?=[^|\\r\\n\\\\]|\\\\.)' + plain + '(?:(?:\\\\.|`[^`\\r\\n]+`|\\|(?!\\|))' + plain + ')*';
    return [fastRow, '(?=[^\\r\\n]*``)' + (rewritePattern(tableRowCells, flags, false) || tableRowCells) +
        '(?=' + lineEnd + ')'];
}

// Each of the table's patterns as a head that the glue searches for, whose first line must be a
// row, and, where the pattern has them, the rows after the head. The head's first line stands in
// for the row it begins with (a row is a whole line), so the first place where the head matches
// and its first line is a row is the first place where the pattern matches. `HEAD(?:ROW)*` then
// matches HEAD followed by one row after the other for as long as the next line is a row: the
// loop at the end keeps the rows the greedy loop would keep, and no row can end anywhere else for
// backtracking to try. The header and the line of dashes under it are the first two lines, so the
// same holds for `^(HEAD)(?:ROW)*$` without the m flag, which matches the whole text or nothing:
// where the rows end before the text does, it has no match.
const anyLine = /[^\r\n]*(?:\n|\r\n?)/.source;
const tableParts = [
    {
        source: '^' + tableRow + tableLine + '(?:' + tableRow + ')*',
        flags: 'm',
        head: (line) => '^' + anyLine + line,
        repeat: true,
        toEnd: false,
    },
    {
        source: '^(' + tableRow + tableLine + ')(?:' + tableRow + ')*$',
        flags: '',
        head: (line) => '^(' + anyLine + line + ')',
        repeat: true,
        toEnd: true,
    },
    {
        source: '^(' + tableRow + ')' + tableLine + '$',
        flags: '',
        head: (line) => '^(' + anyLine + ')' + line + '$',
        repeat: false,
        toEnd: false,
    },
    {
        source: '^' + tableRow + '$',
        flags: '',
        head: () => '^[^\\r\\n]*(?:\\n|\\r\\n?|(?![\\s\\S]))$',
        repeat: false,
        toEnd: false,
    },
];

// {source, head, rows, repeat, toEnd} for one of the patterns above: the equivalent of the whole
// pattern, its head, the forms of a row, whether rows follow the head and whether they must reach
// the end of the text; or null.
function partsForm(source, flags, firstGroupRead) {
    const parts = tableParts.find((p) => p.source === source && p.flags === flags);
    if (!parts)
        return null;
    const head = parts.head(rewritePattern(tableLine, flags, false) || tableLine);
    const rows = rowForms(flags);
    new RegExp(head, flags + 'g'); // must stay valid patterns
    rows.forEach((row) => new RegExp(row, flags + 'y'));
    return {
        source: rewritePattern(source, flags, firstGroupRead) || source,
        head,
        rows,
        repeat: parts.repeat,
        toEnd: parts.toEnd,
    };
}

// A JavaScript regular expression literal: what may stand before it (the first group, which the
// library strips as a look-behind), the literal in either syntax of character classes, and what
// may follow it. A long literal in a source file is a loop of a hundred iterations or more (an
// escape or a class each, in any rewritten form), which overflows the buffer above at once: for
// each literal, the match then ran again in the interpreter, hundreds of microseconds a literal.
// The pattern runs as a head and steps instead (stepsForm).
// What stands before the literal's blanks: a character that no expression ends with, or a word.
const literalWords = ['return', 'yield'];
const literalMark =
    /[^$\w\xA0-\uFFFF."'\])\s]/.source + '|\\b(?:' + literalWords.join('|') + ')';
const literalBefore = '((?:^|' + literalMark + ')\\s*)';
const literalBodies = [
    /(?:\[(?:[^\]\\\r\n]|\\.)*\]|\\.|[^/\\\[\r\n])+/.source,
    /(?:\[(?:[^[\]\\\r\n]|\\.|\[(?:[^[\]\\\r\n]|\\.|\[(?:[^[\]\\\r\n]|\\.)*\])*\])*\]|\\.|[^/\\\[\r\n])+/
        .source,
];
const literalFlags = [/\/[dgimyus]{0,7}/.source, /\/[dgimyus]{0,7}v[dgimyus]{0,7}/.source];
const literalAfter = /(?=(?:\s|\/\*(?:[^*]|\*(?!\/))*\*\/)*(?:$|[\r\n,.;:})\]]|\/\/))/.source;
const literalSource = literalBefore + '\\/(?:' + literalBodies[0] + literalFlags[0] + '|' +
    literalBodies[1] + literalFlags[1] + ')' + literalAfter;

// {source, heads, anchors, steps} for the literal's pattern: its equivalent, and the same pattern
// as heads that the glue searches for, then steps that it runs one after the other; or null.
// - The heads are the first group's choices and the "/" after them: at the start of the text,
//   blanks; elsewhere, a character that no expression ends with, or "return" or "yield", then
//   blanks. Where two match at one place (only at the start) they are tried in this order, the
//   pattern's own. A blank cannot stand where the "/" must, so the blanks take all there are.
// - The second head is anchored at its "/" (anchors): its mark, a character or a word, ends at the
//   last character before the "/" that is no blank, and the only "/" it may hold is its first
//   character, so the glue looks for it from one "/" to the next instead of at every character.
// - Then, in either syntax, a step for the literal's body and a step for its end, "/", the flags
//   and what must follow. The body reads each character one way only: "\\" starts an escape, "["
//   a class that ends at the first "]" that is not escaped (or, in the second syntax, that
//   closes the classes nested in it), and any other character but "/" and a line break stands for
//   itself. So the body has one end where a "/" follows, where it stops when it takes all it can,
//   and the flags have one where what follows can follow (no flag letter can). The body's step,
//   a pattern of its own without groups, ends in its loop, for which the engine saves nothing.
function stepsForm(source, flags, firstGroupRead) {
    if (source !== literalSource || flags !== '')
        return null;
    // The library reads a head's first group; the steps have none.
    const rewrite = (part, groupRead) => rewritePattern(part, flags, groupRead) || part;
    const heads = ['^(\\s*)\\/', '((?:' + literalMark + ')\\s*)\\/'].map((head) => rewrite(head, true));
    const steps = literalBodies.map((body, i) =>
        [rewrite(body, false), rewrite(literalFlags[i] + literalAfter, false)]);
    heads.forEach((head) => new RegExp(head, flags + 'g')); // must stay valid patterns
    steps.forEach((sequence) => sequence.forEach((step) => new RegExp(step, flags + 'y')));
    const reach = Math.max(1, ...literalWords.map((word) => word.length));
    return {
        source: rewritePattern(source, flags, firstGroupRead) || source,
        heads,
        anchors: [null, {anchor: '/', reach}],
        steps,
    };
}

// ---- what every match holds ----

// The tokenizer runs each pattern on every piece of text that no earlier pattern took, most of
// them a few characters long, and on a short piece the engine's call costs more than the search.
// Where every match of a pattern holds one of a few units, the glue looks for them in a short
// piece first and passes it over when it holds none (see unitAt in the glue).

const spaceUnit = 0x20;

function asciiCount(set) {
    let n = 0;
    for (let c = 0; c < 0x80; c++)
        n += has(set, c);
    return n;
}

function setSize(set) {
    let n = 0;
    for (const word of set) {
        for (let w = word; w !== 0; w &= w - 1)
            n++;
    }
    return n;
}

// A set of units that every match of the alternatives holds one of, or null: the union of one
// such set for each alternative.
function altRequired(alt, flags) {
    let set = EMPTY;
    for (const seq of alt.alternatives) {
        const s = seqRequired(seq, flags);
        if (!s)
            return null;
        set = union(set, s);
    }
    return set;
}

// Of the terms that every match of the sequence passes through, the set of the one with the fewest
// units, preferring one without the space (pieces of blanks between tokens are the most common).
// Assertions, lookarounds and back references consume nothing of their own for certain.
function seqRequired(seq, flags) {
    let best = null;
    let bestCost = Infinity;
    for (const term of seq) {
        if (term.quant && term.quant.min === 0)
            continue;
        const atom = term.atom;
        let set = null;
        if (atom.type === 'char')
            set = charSet(atom.text, flags);
        else if (atom.type === 'group' && (atom.kind === 'plain' || atom.kind === 'capture'))
            set = altRequired(atom.body, flags);
        if (!set)
            continue;
        const cost = (has(set, spaceUnit) ? 0x10000 : 0) + setSize(set);
        if (cost < bestCost) {
            best = set;
            bestCost = cost;
        }
    }
    return best;
}

// The most units a match of a term holds: Infinity when that has no bound or is not known (back
// references).
function termMaxLength(term) {
    const atom = term.atom;
    let one = Infinity;
    if (atom.type === 'char')
        one = 1;
    else if (atom.type === 'assert')
        one = 0;
    else if (atom.type === 'group')
        one = atom.kind === 'plain' || atom.kind === 'capture' ? altMaxLength(atom.body) : 0;
    if (one === 0)
        return 0;
    return term.quant ? one * term.quant.max : one;
}

function altMaxLength(alt) {
    let most = 0;
    for (const seq of alt.alternatives)
        most = Math.max(most, seq.reduce((sum, term) => sum + termMaxLength(term), 0));
    return most;
}

// How many units at most come before the first unit of `set` in a match of the alternatives, or
// null when that has no bound or is not known: a term that every match passes through and whose
// every match starts with a unit of the set (or holds one that many units in) bounds it, with the
// most that the terms before it can take.
function altLead(alt, set, flags) {
    let most = 0;
    for (const seq of alt.alternatives) {
        const lead = seqLead(seq, set, flags);
        if (lead === null)
            return null;
        most = Math.max(most, lead);
    }
    return most;
}

function seqLead(seq, set, flags) {
    let before = 0;
    for (const term of seq) {
        const lead = termLead(term, set, flags);
        if (lead !== null)
            return before + lead;
        before += termMaxLength(term);
        if (before === Infinity)
            return null;
    }
    return null;
}

function termLead(term, set, flags) {
    if (term.quant && term.quant.min === 0)
        return null;
    const atom = term.atom;
    if (atom.type === 'char')
        return isEmpty(minus(charSet(atom.text, flags), set)) ? 0 : null;
    if (atom.type === 'group' && (atom.kind === 'plain' || atom.kind === 'capture'))
        return altLead(atom.body, set, flags);
    return null;
}

// The one unit a term matches, or null: an unquantified character whose set is one unit.
function singleUnit(term, flags) {
    if (term.quant || term.atom.type !== 'char')
        return null;
    const set = charSet(term.atom.text, flags);
    if (setSize(set) !== 1)
        return null;
    const at = set.findIndex((word) => word !== 0);
    return String.fromCharCode(at * 32 + 31 - Math.clz32(set[at]));
}

// Texts of at least two units of which every match of the alternatives holds one, and the most
// units that come before it in a match ({texts, lead}), or null: in each sequence, the first run of
// terms that each match one unit, or the texts of a group that every match passes through, after
// terms of a bounded length. At most `maxTexts`.
const maxTexts = 3;

function altTexts(alt, flags) {
    const texts = [];
    let lead = 0;
    for (const seq of alt.alternatives) {
        const found = seqTexts(seq, flags);
        if (found === null)
            return null;
        for (const text of found.texts) {
            if (!texts.includes(text))
                texts.push(text);
        }
        lead = Math.max(lead, found.lead);
    }
    return texts.length <= maxTexts ? {texts, lead} : null;
}

function seqTexts(seq, flags) {
    let before = 0;
    for (let i = 0; i < seq.length; i++) {
        let run = '';
        for (let j = i; j < seq.length; j++) {
            const unit = singleUnit(seq[j], flags);
            if (unit === null)
                break;
            run += unit;
        }
        if (run.length >= 2)
            return {texts: [run], lead: before};
        const term = seq[i];
        const atom = term.atom;
        if (atom.type === 'group' && (atom.kind === 'plain' || atom.kind === 'capture') &&
            !(term.quant && term.quant.min === 0)) {
            const inner = altTexts(atom.body, flags);
            if (inner !== null)
                return {texts: inner.texts, lead: before + inner.lead};
        }
        before += termMaxLength(term);
        if (before === Infinity)
            return null;
    }
    return null;
}

// {texts, lead}: texts of at least two units of which every match of the pattern holds one, no
// further in than `lead` units (see altTexts), for patterns that the engine searches one place
// after the other although what they need is rare: a triple quote, the start of a comment. Null
// when no such texts are known, or under the u, v or y flag.
function requiredTexts(source, flags) {
    if (/[uvy]/.test(flags))
        return null;
    const parsed = parseOrNull(source);
    return parsed ? altTexts(parsed.tree, flags.replace(/g/g, '')) : null;
}

// {units, others, exact, lead}: `units` the ASCII units of a set that every match of the pattern
// holds one of, `others` whether the set holds units beyond ASCII, `exact` whether every match is
// one unit of the set, every unit of it a match (a pattern of one character that asserts nothing
// and is not sticky, its set within ASCII): the first unit of the set in a text is then the
// pattern's match there, and `lead` the most units a match holds before its first unit of the set
// (null when that has no bound): no match starts more than that many units before the first unit
// of the set in a text. Null when no such set is known, or when the set is so wide that looking
// for it would pass over almost nothing (it holds the space and more than half of ASCII). Under
// the u or v flag a class can match a pair of surrogates, which the sets of single units do not
// show.
function requiredUnits(source, flags) {
    if (/[uv]/.test(flags))
        return null;
    const parsed = parseOrNull(source);
    if (!parsed)
        return null;
    const plain = flags.replace(/[gy]/g, '');
    const set = altRequired(parsed.tree, plain);
    if (!set || (has(set, spaceUnit) && asciiCount(set) > 0x40))
        return null;
    let units = '';
    for (let c = 0; c < 0x80; c++) {
        if (has(set, c))
            units += String.fromCharCode(c);
    }
    const others = setSize(set) > units.length;
    const exact = !others && !flags.includes('y') &&
        parsed.tree.alternatives.every((seq) => seq.length === 1 && singleSet(seq[0], plain) !== null);
    return {units, others, exact, lead: altLead(parsed.tree, set, plain)};
}

module.exports = {rewritePattern, lineStartForm, runStartForm, partsForm, stepsForm, requiredUnits,
                  requiredTexts};
