// The yardstick of the highlighter benchmarks: node with the whole highlighting library from
// Debian's package (unmodified), our token class and our glue turning texts into the same token
// records. It answers one request a line, so that the benchmark can take turns with the service
// and both meet the same moments of a machine whose speed comes and goes: a line
// "<language>\t<file>" runs the text once and answers a line of JSON with the milliseconds of the
// run, the token count and a hash of the tokens (FNV-1a over location, length and type of every
// token, as the benchmark computes it).
//   node prism-node-bench.js <library folder> <token class> <glue>
'use strict';
const fs = require('fs');
const readline = require('readline');
const vm = require('vm');
const [libraryDir, tokenClass, glue] = process.argv.slice(2);

global.Prism = require(libraryDir);
require(libraryDir + '/components/')(
    ('javascript json markup regex http graphql markdown bash c cpp csharp css elixir go groovy ' +
     'java objectivec perl php python racket ruby rust scala sql swift typescript').split(' '));
const collect = vm.runInThisContext(fs.readFileSync(tokenClass, 'utf8'));
vm.runInThisContext(fs.readFileSync(glue, 'utf8'));

function hashOf(result) {
    let h = 2166136261;
    const mix = (v) => {
        h = Math.imul(h ^ (v & 0xffff), 16777619) >>> 0;
        h = Math.imul(h ^ (v >>> 16), 16777619) >>> 0;
    };
    for (let i = 0; i < result.numbers.length; i += 3) {
        mix(result.numbers[i]);
        mix(result.numbers[i + 1]);
        const type = result.types[result.numbers[i + 2]];
        for (let c = 0; c < type.length; c++)
            mix(type.charCodeAt(c));
    }
    return h;
}

const texts = new Map();
readline.createInterface({input: process.stdin}).on('line', (line) => {
    const [language, file] = line.split('\t');
    if (!texts.has(file))
        texts.set(file, fs.readFileSync(file, 'utf8'));
    const text = texts.get(file);
    const start = process.hrtime.bigint();
    const result = collect(highlight(text, language));
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    process.stdout.write(
        JSON.stringify({ms, count: result.numbers.length / 3, hash: hashOf(result)}) + '\n');
});
