// Build step: writes the highlighting library's core followed by the grammars we highlight, each
// after the grammars it requires or extends, as one script.
//   node bundle-prism.js <library folder> <output file> <grammar id>...
'use strict';
const fs = require('fs');
const path = require('path');

const [libraryDir, output, ...ids] = process.argv.slice(2);
const components = JSON.parse(fs.readFileSync(path.join(libraryDir, 'components.json'), 'utf8'));
const getLoader = require(path.join(libraryDir, 'dependencies.js'));

const read = (id) => fs.readFileSync(path.join(libraryDir, 'components', `prism-${id}.js`), 'utf8');
const parts = [read('core')];
getLoader(components, ids).load((id) => {
    if (!(id in components.languages))
        throw new Error(`unknown grammar ${id}`);
    parts.push(read(id));
});
fs.writeFileSync(output, parts.join('\n;\n'));
