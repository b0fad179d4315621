// Reference tokens: the highlighting library as node loads it from Debian's package, with our
// token class and glue on top. Reads [{language, text}, ...] as JSON on stdin and writes, for each, the list of
// [location, length, type] triples.
//   node prism-reference.js <library folder> <token class script> <glue script>
'use strict';
const fs = require('fs');
const vm = require('vm');
const [libraryDir, tokenClass, glue] = process.argv.slice(2);

global.Prism = require(libraryDir);
require(libraryDir + '/components/')(
    ('javascript json markup regex http graphql markdown bash c cpp csharp css elixir go groovy ' +
     'java objectivec perl php python racket ruby rust scala sql swift typescript').split(' '));
const collect = vm.runInThisContext(fs.readFileSync(tokenClass, 'utf8'));
vm.runInThisContext(fs.readFileSync(glue, 'utf8'));

const triples = (result) => {
    const out = [];
    for (let i = 0; i < result.numbers.length; i += 3)
        out.push([result.numbers[i], result.numbers[i + 1], result.types[result.numbers[i + 2]]]);
    return out;
};
const cases = JSON.parse(fs.readFileSync(0, 'utf8'));
process.stdout.write(JSON.stringify(cases.map((c) => triples(collect(highlight(c.text, c.language))))));
