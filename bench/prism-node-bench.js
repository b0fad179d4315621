// The yardstick of the highlighter benchmark: node with the highlighting library from Debian's
// package, our token class and our glue tokenizing the same text into the same records. Prints the milliseconds of each run as JSON.
//   node prism-node-bench.js <library folder> <token class> <glue> <text file> <language> <runs>
'use strict';
const fs = require('fs');
const vm = require('vm');
const [libraryDir, tokenClass, glue, file, language, runs] = process.argv.slice(2);

global.Prism = require(libraryDir);
require(libraryDir + '/components/')([language]);
const collect = vm.runInThisContext(fs.readFileSync(tokenClass, 'utf8'));
vm.runInThisContext(fs.readFileSync(glue, 'utf8'));

const text = fs.readFileSync(file, 'utf8');
collect(highlight(text, language)); // warm-up, as the first run pays for compiling the grammar's patterns
const times = [];
for (let i = 0; i < Number(runs); i++) {
    const start = process.hrtime.bigint();
    collect(highlight(text, language));
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
process.stdout.write(JSON.stringify(times));
