// Build step: bundles the highlighting library for the application and the service as one JSON
// resource, so that a context evaluates the library's core and only the grammars its language
// needs:
//   {"core": <source>, "components": {<id>: <source>}, "languages": {<name>: [<id>...]},
//    "all": [<id>...], "patterns": {"<flags>/<source>": <equivalent source>
//                                   | {"source": <equivalent source>, "lookbehind": true}
//                                   | {"source": <equivalent source>, "head": <source>,
//                                      "rows": [<source>...], "repeat": <bool>, "toEnd": <bool>}
//                                   | {"source": <equivalent source>, "heads": [<source>...],
//                                      "steps": [[<source>...]...]}},
//    "needs": {"<flags>/<source>": {"units": <ASCII units>, "others": <bool>, "exact": <bool>,
//                                  "lead": <number> | null,
//                                  "texts": {"texts": [<text>...], "lead": <number>}}}}
// "languages" lists, for each language name the editors send, the grammars whose presence
// changes that language's tokens (what it requires, its optional grammars that we bundle, and
// the bundled grammars that modify any of those), in load order. "patterns" holds the rewrites
// of prism-patterns.js for every pattern the bundled grammars build, keyed as the glue's
// adoptPatterns looks them up; a rewrite with "lookbehind" has a first group that the library
// must read as a look-behind, one with "head" runs in parts (see partsForm) and one with "heads"
// runs as a head and steps (see stepsForm). "needs" holds the units of which every match of a
// pattern holds one, and how far into a match the first of them can lie (see requiredUnits), keyed
// alike, and for greedy patterns the same of texts where those are known (see requiredTexts).
//   node bundle-prism.js <library folder> <output file> <token class> <glue> <language name>...
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const {rewritePattern, lineStartForm, runStartForm, partsForm, stepsForm, requiredUnits,
       requiredTexts} = require('./prism-patterns.js');

const [libraryDir, output, tokenClass, glue, ...names] = process.argv.slice(2);
const components = JSON.parse(fs.readFileSync(path.join(libraryDir, 'components.json'), 'utf8'));
const getLoader = require(path.join(libraryDir, 'dependencies.js'));
const entries = components.languages;

const read = (id) => fs.readFileSync(path.join(libraryDir, 'components', `prism-${id}.js`), 'utf8');
const list = (value) => (value === undefined ? [] : Array.isArray(value) ? value : [value]);

// Every language name resolved to its grammar id; names without a grammar ("text") are left out.
const aliasOf = {};
for (const [id, entry] of Object.entries(entries)) {
    if (id === 'meta')
        continue;
    aliasOf[id] = id;
    for (const alias of list(entry.alias))
        aliasOf[alias] = id;
}
const requested = names.filter((name) => name in aliasOf);
const all = getLoader(components, requested.map((name) => aliasOf[name])).getIds();
const bundled = new Set(all);

function grammarsOf(id) {
    const set = new Set([id]);
    for (let grew = true; grew;) {
        grew = false;
        const add = (other) => {
            if (bundled.has(other) && !set.has(other)) {
                set.add(other);
                grew = true;
            }
        };
        for (const member of [...set]) {
            list(entries[member].require).forEach(add);
            list(entries[member].optional).forEach(add);
        }
        for (const other of bundled) {
            if (list(entries[other].modify).some((target) => set.has(target)))
                add(other);
        }
    }
    return getLoader(components, [...set]).getIds();
}

const languages = {};
for (const name of requested)
    languages[name] = grammarsOf(aliasOf[name]);

// The patterns as the grammars build them at run time, read from the same sources in a context
// of their own.
const context = vm.createContext({});
const core = read('core');
vm.runInContext(fs.readFileSync(tokenClass, 'utf8'), context);
vm.runInContext(core, context);
const sources = {};
for (const id of all) {
    sources[id] = read(id);
    vm.runInContext(sources[id], context);
}
const glueApi = vm.runInContext(fs.readFileSync(glue, 'utf8'), context);
// One rewrite per source and flags, wherever the grammars use it: it keeps the first group if
// any use reads it, and it gets a first group of its own (see lineStartForm and runStartForm)
// only if no use reads a look-behind or is greedy.
const uses = new Map();
glueApi.eachPattern((pattern, use) => {
    const flags = pattern.flags.replace('g', '');
    const key = flags + '/' + pattern.source;
    const seen = uses.get(key) ||
                 {source: pattern.source, flags, lookbehind: false, fromStart: true, greedy: false};
    seen.lookbehind = seen.lookbehind || use.lookbehind;
    seen.fromStart = seen.fromStart && !use.lookbehind && !use.greedy;
    seen.greedy = seen.greedy || use.greedy;
    uses.set(key, seen);
});
const patterns = {};
const needs = {};
for (const [key, use] of uses) {
    const need = requiredUnits(use.source, use.flags);
    if (need !== null) {
        const texts = use.greedy ? requiredTexts(use.source, use.flags) : null;
        needs[key] = texts === null ? need : {...need, texts};
    }
    // A greedy use runs the pattern from the middle of a text, which the parts do not do and
    // the steps do.
    const parts = use.greedy ? stepsForm(use.source, use.flags, use.lookbehind)
                             : partsForm(use.source, use.flags, use.lookbehind);
    if (parts !== null) {
        patterns[key] = parts;
        continue;
    }
    const withGroup = use.fromStart
        ? lineStartForm(use.source, use.flags) || runStartForm(use.source, use.flags)
        : null;
    const rewritten = withGroup === null ? rewritePattern(use.source, use.flags, use.lookbehind) : null;
    if (withGroup !== null)
        patterns[key] = {source: withGroup, lookbehind: true};
    else if (rewritten !== null)
        patterns[key] = rewritten;
}

fs.writeFileSync(output, JSON.stringify({core, components: sources, languages, all, patterns, needs}));
