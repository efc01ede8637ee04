// A small FHIR test peer for the client's tests: one fault per path, on 127.0.0.1 only, Node's own
// http and https modules (no packages). It prints {"port": N} on its first line once it listens.
//
//   node server.mjs --token TOKEN [--cert CERT.pem --key KEY.pem]
//
// Under /fhir:
//   POST /fhir                   a transaction: each entry created (201) unless a conditional create
//                                (ifNoneExist) or update (PUT ...?query) finds one posted before (200)
//   GET  /fhir/QuestionnaireResponse?...   the responses posted, one a page (next links), the
//                                subject with _include on every other page; ?questionnaire= must
//                                match the canonical (with or without its version); _lastUpdated=gtT
//   GET  /fhir/Patient/ID        a Patient posted
//   GET  .../TYPE?url=U&version=V  the resources of that type posted with those values (under any path)
//   /fhir/slow                   answers after 5 s
//   /fhir/refuse                 401, whatever the token
//   /fhir/busy/N                 503 with Retry-After: 1 for the first N requests, then a Bundle
//   /fhir/busy-date/N            the same with 429 and Retry-After as an HTTP date
//   /fhir/busy-long              503 with Retry-After: 3600
//   /fhir/garbage                200 with a body that is not JSON
//   /fhir/not-fhir               200 with JSON that is no resource
//   /fhir/endless                a searchset whose next link never ends
//   /fhir/elsewhere              a searchset whose next link leaves the server
//   /fhir/invalid                422 with an OperationOutcome
//   POST /fhir/partial           a transaction-response whose second entry failed
//   GET /fhir/_log               the requests seen (method, path, whether the token was right), as a Basic
// Every request but /fhir/_log needs "Authorization: Bearer TOKEN" (else 401).
import http from 'node:http';
import https from 'node:https';
import fs from 'node:fs';

const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const token = option('--token') ?? '';
const cert = option('--cert');
const key = option('--key');

const log = [];
const counters = new Map();
const store = new Map();  // "Type/id" -> resource
const byCondition = new Map();  // "Type?query" -> "Type/id"
let nextId = 1;

const outcome = (text) => ({
  resourceType: 'OperationOutcome',
  issue: [{ severity: 'error', code: 'processing', diagnostics: text }],
});

function send(res, status, body, headers = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/fhir+json', ...headers });
  res.end(text);
}

function searchset(entries, next) {
  const bundle = { resourceType: 'Bundle', type: 'searchset', entry: entries };
  if (next) bundle.link = [{ relation: 'next', url: next }];
  return bundle;
}

// Resolves the bundle's urn:uuid references to the ids given, so what is fetched back refers by id.
function resolveReferences(value, ids) {
  if (Array.isArray(value)) return value.map((v) => resolveReferences(v, ids));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value))
      out[k] = k === 'reference' && ids.has(v) ? ids.get(v) : resolveReferences(v, ids);
    return out;
  }
  return value;
}

function transaction(bundle, res) {
  if (!bundle || bundle.resourceType !== 'Bundle' || bundle.type !== 'transaction')
    return send(res, 400, outcome('Only transaction bundles are taken here'));
  const ids = new Map();
  const results = [];
  for (const entry of bundle.entry ?? []) {
    const request = entry.request ?? {};
    const type = entry.resource?.resourceType;
    if (!type || (request.method !== 'POST' && request.method !== 'PUT'))
      return send(res, 400, outcome('Every entry needs a resource and a POST or PUT request'));
    let condition;
    if (request.method === 'POST' && request.ifNoneExist) condition = `${type}?${request.ifNoneExist}`;
    if (request.method === 'PUT' && request.url.includes('?')) condition = request.url;
    const found = condition && byCondition.get(condition);
    const id = found ?? `${type}/${nextId++}`;
    ids.set(entry.fullUrl, id);
    let status = found ? '200 OK' : '201 Created';
    if (found && request.method === 'POST') {
      results.push({ id, status });
      continue;  // a conditional create that matched leaves the resource alone
    }
    results.push({ id, status, entry });
    if (condition) byCondition.set(condition, id);
  }
  const versions = [];
  for (const r of results) {
    if (r.entry) {
      const resource = resolveReferences(r.entry.resource, ids);
      resource.id = r.id.split('/')[1];
      const version = String(Number(store.get(r.id)?.meta?.versionId ?? 0) + 1);
      resource.meta = { versionId: version, lastUpdated: new Date().toISOString() };
      store.set(r.id, resource);
    }
    versions.push({ response: { status: r.status, location: `${r.id}/_history/${store.get(r.id).meta.versionId}` } });
  }
  send(res, 200, { resourceType: 'Bundle', type: 'transaction-response', entry: versions });
}

function searchResponses(url, res) {
  const wanted = url.searchParams.get('questionnaire');
  const after = url.searchParams.get('_lastUpdated');
  const all = [...store.values()].filter(
    (r) => r.resourceType === 'QuestionnaireResponse' &&
      (!wanted || r.questionnaire === wanted || r.questionnaire.split('|')[0] === wanted) &&
      (!after || (after.startsWith('gt') && r.meta.lastUpdated > after.slice(2))));
  const page = Number(url.searchParams.get('_page') ?? '0');
  const entries = [];
  if (page < all.length) {
    const response = all[page];
    entries.push({ fullUrl: `${url.origin}/fhir/QuestionnaireResponse/${response.id}`, resource: response, search: { mode: 'match' } });
    const subject = response.subject?.reference;
    // Every other page leaves the subject out, as a server may, so the client reads it by its reference.
    if (url.searchParams.get('_include') && page % 2 === 0 && subject && store.has(subject))
      entries.push({ fullUrl: `${url.origin}/fhir/${subject}`, resource: store.get(subject), search: { mode: 'include' } });
  }
  let next;
  if (page + 1 < all.length) {
    const nextUrl = new URL(url);
    nextUrl.searchParams.set('_page', String(page + 1));
    next = nextUrl.toString();
  }
  send(res, 200, searchset(entries, next));
}

async function handle(req, res) {
  const scheme = cert ? 'https' : 'http';
  const url = new URL(req.url, `${scheme}://${req.headers.host}`);
  const path = url.pathname;
  const authorised = req.headers.authorization === `Bearer ${token}`;
  let body = '';
  for await (const chunk of req) body += chunk;
  if (path === '/fhir/_log') return send(res, 200, { resourceType: 'Basic', log });
  log.push({ method: req.method, path, search: url.search, authorised });
  if (!authorised) return send(res, 401, outcome('Unauthorized'), { 'WWW-Authenticate': 'Bearer' });
  const count = (counters.get(path) ?? 0) + 1;
  counters.set(path, count);
  const busy = path.match(/^\/fhir\/(busy|busy-date)\/(\d+)$/);
  if (busy) {
    if (count <= Number(busy[2])) {
      if (busy[1] === 'busy') return send(res, 503, outcome('Busy'), { 'Retry-After': '1' });
      return send(res, 429, outcome('Too many requests'), { 'Retry-After': new Date(Date.now() + 1500).toUTCString() });
    }
    return send(res, 200, searchset([]));
  }
  switch (path) {
    case '/fhir':
      if (req.method !== 'POST') break;
      try {
        return transaction(JSON.parse(body), res);
      } catch {
        return send(res, 400, outcome('The body is not JSON'));
      }
    case '/fhir/slow':
      return setTimeout(() => send(res, 200, searchset([])), 5000);
    case '/fhir/refuse':
      return send(res, 401, outcome('Unauthorized'));
    case '/fhir/busy-long':
      return send(res, 503, outcome('Busy'), { 'Retry-After': '3600' });
    case '/fhir/garbage':
      return send(res, 200, '<html><body>Gateway error</body></html>', { 'Content-Type': 'text/html' });
    case '/fhir/not-fhir':
      return send(res, 200, { hello: 'world' });
    case '/fhir/endless':
      return send(res, 200, searchset([], `${url.origin}/fhir/endless?page=${count}`));
    case '/fhir/elsewhere':
      return send(res, 200, searchset([], 'http://127.0.0.2:9/fhir/endless'));
    case '/fhir/partial': {
      const entries = (JSON.parse(body).entry ?? []).map((e, i) => ({
        response: i === 1
          ? { status: '422 Unprocessable Entity', outcome: outcome('The Questionnaire is not valid') }
          : { status: '201 Created', location: `${e.resource.resourceType}/${i + 1}/_history/1` },
      }));
      return send(res, 200, { resourceType: 'Bundle', type: 'transaction-response', entry: entries });
    }
    case '/fhir/invalid':
      return send(res, 422, outcome('Bundle.entry[2]: the resource is not valid'));
    case '/fhir/QuestionnaireResponse':
      return searchResponses(url, res);
    default: {
      const resource = store.get(path.replace(/^\/fhir\//, ''));
      if (req.method === 'GET' && resource) return send(res, 200, resource);
      // A search by url and version, under any of the paths above too, as a sender checks for definitions.
      const type = path.split('/').pop();
      if (req.method === 'GET' && url.search && /^[A-Z][A-Za-z]+$/.test(type)) {
        const found = [...store.values()].filter((r) => r.resourceType === type &&
          [...url.searchParams].every(([k, v]) => k.startsWith('_') || String(r[k]) === v));
        return send(res, 200, searchset(found.map((r) => ({ resource: r }))));
      }
    }
  }
  send(res, 404, outcome(`Nothing at ${path}`));
}

const server = cert
  ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, handle)
  : http.createServer(handle);
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(JSON.stringify({ port: server.address().port }) + '\n');
});
// The test ends it by closing standard input (or killing it), so no server outlives its test.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
