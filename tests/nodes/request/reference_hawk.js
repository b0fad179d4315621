// Writes the Hawk header node-hawk computes for each request described on standard input
// (a JSON list), as a JSON list.
const hawk = require('hawk');
let input = '';
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
    const headers = JSON.parse(input).map((c) => hawk.client.header(c.url, c.method, {
        credentials: { id: c.id, key: c.key, algorithm: c.algorithm },
        timestamp: c.timestamp, nonce: c.nonce, ext: c.ext, app: c.app, dlg: c.dlg,
        payload: c.payload, contentType: c.contentType,
    }).header);
    process.stdout.write(JSON.stringify(headers));
});
