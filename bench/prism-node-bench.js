// The yardstick of the highlighter benchmarks: node with the whole highlighting library from
// Debian's package (unmodified), our token class and our glue turning texts into the same token
// records. For each (language, file, runs) triple, after one warm-up run (the first pays for
// compiling the grammar's patterns), prints the milliseconds of each run, the token count and a
// hash of the tokens (FNV-1a over location, length and type of every token, as the benchmark
// computes it).
//   node prism-node-bench.js <library folder> <token class> <glue> (<language> <file> <runs>)...
'use strict';
const fs = require('fs');
const vm = require('vm');
const [libraryDir, tokenClass, glue, ...triples] = process.argv.slice(2);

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

const out = [];
for (let p = 0; p + 2 < triples.length; p += 3) {
    const [language, file, runs] = triples.slice(p, p + 3);
    const text = fs.readFileSync(file, 'utf8');
    const first = collect(highlight(text, language));
    const times = [];
    for (let i = 0; i < Number(runs); i++) {
        const start = process.hrtime.bigint();
        collect(highlight(text, language));
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    out.push({times, count: first.numbers.length / 3, hash: hashOf(first)});
}
process.stdout.write(JSON.stringify(out));
