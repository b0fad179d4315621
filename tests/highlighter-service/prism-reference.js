// Reference tokens: the highlighting library as node loads it from Debian's package, with our
// glue on top. Reads [{language, text}, ...] as JSON on stdin and writes, for each, the list of
// [location, length, type] triples.
//   node prism-reference.js <library folder> <glue script>
'use strict';
const fs = require('fs');
const vm = require('vm');
const [libraryDir, glue] = process.argv.slice(2);

global.Prism = require(libraryDir);
require(libraryDir + '/components/')(
    ('javascript json markup regex http graphql markdown bash c cpp csharp css elixir go groovy ' +
     'java objectivec perl php python racket ruby rust scala sql swift typescript').split(' '));
global.HighlightToken = {
    tokenWithLocationLengthType: (location, length, type) => [location, length, type],
};
vm.runInThisContext(fs.readFileSync(glue, 'utf8'));

const cases = JSON.parse(fs.readFileSync(0, 'utf8'));
process.stdout.write(JSON.stringify(cases.map((c) => highlight(c.text, c.language))));
