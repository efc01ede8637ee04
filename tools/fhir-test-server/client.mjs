// The tests' side of the FHIR test server: posts a bundle, or reads a search, over HTTP.
//
//   node client.mjs BASE post FILE     one line per entry of the response: its status and location
//   node client.mjs BASE get PATH      the resource read (a search's Bundle, say) as JSON
//
// Exits 1, printing the server's OperationOutcome, when the server refuses the request.
import { readFileSync } from 'node:fs';

const [base, command, argument] = process.argv.slice(2);
if (!base?.startsWith('http://127.0.0.1:') || !['post', 'get'].includes(command) || !argument) {
  console.error('usage: node client.mjs http://127.0.0.1:PORT/fhir post FILE | get PATH');
  process.exit(2);
}

const response =
  command === 'post'
    ? await fetch(base, {
        method: 'POST',
        headers: { 'content-type': 'application/fhir+json' },
        body: readFileSync(argument, 'utf8'),
      })
    : await fetch(`${base}/${argument}`);
const body = await response.json();
if (!response.ok) {
  console.log(JSON.stringify(body));
  process.exit(1);
}
if (command === 'post') {
  let failed = false;
  for (const entry of body.entry ?? []) {
    const status = entry.response?.status ?? '?';
    if (!status.startsWith('2')) failed = true;
    const text = entry.response?.outcome?.issue?.[0]?.details?.text ?? '';
    console.log(`${status} ${entry.response?.location ?? ''}${failed && text ? ' ' + text : ''}`);
  }
  process.exit(failed ? 1 : 0);
}
console.log(JSON.stringify(body));
