// Fills kesto's Questionnaire in LHC-Forms, in Debian's headless Chromium driven by puppeteer-core, and
// prints the calculated score items the form shows (used by the tests).
//
//   node render.mjs CASES.json
//
// CASES.json: { "questionnaires": { "A": Questionnaire, "B": Questionnaire },
//               "cases": [ { "name", "form": "A"|"B", "response": QuestionnaireResponse }      answers loaded
//                        | { "name", "form": "A"|"B", "clicks": [ { "linkId", "code" } ] } ] }  answers clicked
// Prints [ { "name", "scores": { "score.1.ec": number|null, ... }, "response": the form's own
// QuestionnaireResponse } ] as JSON. The page and LHC-Forms'
// files are served from 127.0.0.1 by this script; the browser reaches nothing else.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import puppeteer from 'puppeteer-core';

const lforms = new URL('./node_modules/lforms/dist/lforms/', import.meta.url).pathname;
const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>KESTO in LHC-Forms</title>
<link rel="stylesheet" href="/lforms/styles.css"></head>
<body><div id="form"></div>
<script src="/lforms/assets/lib/zone.min.js"></script>
<script src="/lforms/lhc-forms.js"></script>
<script src="/lforms-fhir/lformsFHIR.min.js"></script>
</body></html>`;
const types = { '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

function serve(request, response) {
  const path = new URL(request.url, 'http://127.0.0.1').pathname;
  if (path === '/') {
    response.writeHead(200, { 'content-type': 'text/html' });
    return response.end(page);
  }
  const [prefix, folder] = path.startsWith('/lforms-fhir/') ? ['/lforms-fhir/', 'fhir/R4'] : ['/lforms/', 'webcomponent'];
  const name = path.slice(prefix.length);
  if (!path.startsWith(prefix) || name.includes('..')) {
    response.writeHead(404);
    return response.end();
  }
  try {
    const body = readFileSync(join(lforms, folder, name));
    response.writeHead(200, { 'content-type': types[extname(name)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
}

const [casesFile, shotFile] = process.argv.slice(2);
if (!casesFile) {
  console.error('usage: node render.mjs CASES.json [SCREENSHOT.png]');
  process.exit(2);
}
const { questionnaires, cases } = JSON.parse(readFileSync(casesFile, 'utf8'));

const server = createServer(serve);
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const profile = mkdtempSync(join(tmpdir(), 'kesto-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile, args });
const results = [];
try {
  const tab = await browser.newPage();
  tab.on('pageerror', (error) => console.error('page error:', error.message));
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => window.LForms?.Util?.addFormToPage && window.LForms.Util.getFormFHIRData, { timeout: 60000 });

  // The score items as the form holds them, once they stop changing (LHC-Forms runs expressions after
  // each change, asynchronously).
  // An item without a value is left out of the form's response: it is null here.
  const readScores = async (questionnaire) => {
    const linkIds = (questionnaire.item.find((i) => i.linkId === 'score')?.item ?? []).map((i) => i.linkId);
    let last = null;
    for (let round = 0; round < 40; ++round) {
      await new Promise((resolve) => setTimeout(resolve, 150));
      const now = await tab.evaluate((linkIds) => {
        const data = LForms.Util.getFormFHIRData('QuestionnaireResponse', 'R4', document.getElementById('form'));
        const scores = Object.fromEntries(linkIds.map((linkId) => [linkId, null]));
        for (const item of (data.item ?? []).find((i) => i.linkId === 'score')?.item ?? [])
          scores[item.linkId] = item.answer?.[0]?.valueDecimal ?? null;
        return JSON.stringify(scores);
      }, linkIds);
      if (now === last) return JSON.parse(now);
      last = now;
    }
    throw new Error('the calculated items did not settle');
  };

  for (const c of cases) {
    await tab.evaluate(
      (q, response) => {
        document.getElementById('form').innerHTML = '';
        return LForms.Util.addFormToPage(q, 'form', response ? { questionnaireResponse: response } : {});
      },
      questionnaires[c.form],
      c.response ?? null
    );
    for (const click of c.clicks ?? []) {
      const id = `${click.linkId}/1/1|https://kesto.example.org/fhir/CodeSystem/answer-scale|${click.code}`;
      const option = await tab.waitForSelector(`[id="${id}"] input`, { timeout: 10000 });
      await option.click();
    }
    const scores = await readScores(questionnaires[c.form]);
    // The form's own QuestionnaireResponse, as a renderer would hand it on.
    const response = await tab.evaluate(() =>
      LForms.Util.getFormFHIRData('QuestionnaireResponse', 'R4', document.getElementById('form')));
    results.push({ name: c.name, scores, response });
  }
  if (shotFile) await tab.screenshot({ path: shotFile, fullPage: true });
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(JSON.stringify(results));
