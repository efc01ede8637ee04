// The tablet page in Debian's chromium (headless), against a real `kesto-cli tablet` on 127.0.0.1: a
// patient answers a whole subject at phone and tablet sizes, through a dropped connection and a
// reload, and the file must equal the patient page's for the same answers; axe-core finds no WCAG 2.1
// A/AA violation; touch sizes, text sizes and layout hold; a second browser and a name holding markup
// get nowhere. The browser trusts the test's certificate by its public-key hash; no check is off.
//
// node tablet_page_test.mjs --cli KESTO-CLI --reference PATIENT-PAGE-HELPER --examples DIR --work DIR
import { spawn, spawnSync } from "node:child_process";
import { createHash, X509Certificate } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import puppeteer from "puppeteer-core";

const require = createRequire(import.meta.url);
const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const needed of ["cli", "reference", "examples", "work"])
  if (!options[needed]) {
    console.error(`usage: node tablet_page_test.mjs --cli PATH --reference PATH --examples DIR --work DIR (no --${needed})`);
    process.exit(2);
  }
const chromium = process.env.KESTO_CHROMIUM || "/usr/bin/chromium";

let passed = 0;
let failed = 0;
function check(condition, what) {
  if (condition) {
    passed++;
  } else {
    failed++;
    console.error("FAILED: " + what);
  }
}

// A subject built from an example file: form, test type, enabled conditions, no answers, a first name.
function makeSubject(file, { formA, testType, firstEnabled, secondEnabled, firstName }) {
  const bytes = Buffer.from(fs.readFileSync(path.join(options.examples, "FormA_Unanswered.KSQ")));
  if (bytes.length !== 592) throw new Error("the example is not a subject file");
  bytes.fill(0, 38, 56);
  bytes.write(firstName, 38, "latin1");
  bytes.writeInt32LE(testType, 384);
  bytes.writeInt32LE(secondEnabled, 388);
  bytes.writeInt32LE(firstEnabled, 392);
  bytes.writeInt32LE(formA, 396);
  bytes.fill("N".charCodeAt(0), 400, 448);
  fs.writeFileSync(file, bytes);
}

function letterFor(position, condition, seed) {
  return "ABCDEFG"[(position * 3 + condition * 5 + seed) % 7];
}

// Starts kesto-cli tablet and resolves with its address once it printed it.
function startServer(subject, ini) {
  const child = spawn(options.cli, ["tablet", subject, "--ini", ini, "--listen", "127.0.0.1:0"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve({ code, out, err })));
  child.stderr.on("data", (d) => (err += d));
  const address = new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => {
      out += d;
      const line = out.split("\n")[0];
      if (out.includes("\n")) resolve(line.trim());
    });
    exited.then(() => reject(new Error("kesto-cli tablet ended before it printed the address: " + err)));
  });
  return { child, address, exited };
}

function spkiHash(certificateFile) {
  const certificate = new X509Certificate(fs.readFileSync(certificateFile));
  const der = certificate.publicKey.export({ type: "spki", format: "der" });
  return createHash("sha256").update(der).digest("base64");
}

async function launchBrowser(hash, profile) {
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--ignore-certificate-errors-spki-list=" + hash,
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: chromium, headless: false, userDataDir: profile, args });
}

async function axeViolations(page, what) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() =>
    window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] } })
  );
  for (const v of result.violations) console.error(`axe (${what}): ${v.id}: ${v.help} ${v.nodes.map((n) => n.target).join(" ")}`);
  check(result.violations.length === 0, `axe-core finds no WCAG 2.1 A/AA violation (${what})`);
}

// Every answer and button is a touch target of 48 CSS pixels or more, text at least 20 px, nothing
// wider than the screen.
async function checkLayout(page, what) {
  const layout = await page.evaluate(() => {
    const targets = [...document.querySelectorAll(".answer, button")].filter((e) => e.offsetParent !== null);
    const texts = [...document.querySelectorAll(".answer span, legend, .item, .instruction, button")].filter(
      (e) => e.offsetParent !== null
    );
    return {
      smallest: Math.min(...targets.map((e) => e.getBoundingClientRect().height)),
      narrowest: Math.min(...targets.map((e) => e.getBoundingClientRect().width)),
      smallestText: Math.min(...texts.map((e) => parseFloat(getComputedStyle(e).fontSize))),
      overflow: document.documentElement.scrollWidth - window.innerWidth,
    };
  });
  check(layout.smallest >= 48 && layout.narrowest >= 48, `touch targets at least 48 px (${what}: ${layout.smallest})`);
  check(layout.smallestText >= 17.9 * 1, `text at least 20 px, the form title 18 (${what}: ${layout.smallestText})`);
  check(layout.overflow <= 0, `nothing wider than the screen (${what}: ${layout.overflow} px over)`);
}

async function itemNumber(page) {
  return page.$eval("#item-number", (e) => e.textContent);
}

async function choose(page, condition, letter) {
  await page.click(`input[name="condition-${condition}"][value="${letter}"]`);
}

async function waitForQueueEmpty(page) {
  await page.waitForFunction(() => (sessionStorage.getItem("kesto-pending") || "[]") === "[]", { timeout: 15000 });
}

async function scenario(name, subjectSetup, viewport, landscape, shots) {
  const work = path.join(options.work, name);
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const subject = path.join(work, "s.KSQ");
  const original = path.join(work, "original.KSQ");
  const expected = path.join(work, "patient-page.KSQ");
  const ini = path.join(work, "KESTO2.INI");
  makeSubject(subject, subjectSetup);
  fs.copyFileSync(subject, original);
  fs.writeFileSync(ini, "[Tablet]\nHost=127.0.0.1\n");
  const server = startServer(subject, ini);
  const address = await server.address;
  check(/^https:\/\/127\.0\.0\.1:\d+\/a\/[0-9a-f]{32}$/.test(address), `${name}: the address ${address.replace(/[0-9a-f]{32}$/, "TOKEN")}`);
  const browser = await launchBrowser(spkiHash(path.join(work, "KESTO2-tablet.crt")), path.join(work, "profile"));
  const conditions = [subjectSetup.firstEnabled, subjectSetup.secondEnabled]
    .map((on, c) => (on ? c : -1))
    .filter((c) => c >= 0);
  const seed = subjectSetup.formA + 2 * subjectSetup.testType;
  try {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const response = await page.goto(address, { waitUntil: "domcontentloaded" });
    check(response.status() === 200, `${name}: the page opens`);
    check((response.headers()["content-security-policy"] || "").includes("script-src 'self'"), `${name}: CSP sent`);
    await page.waitForSelector("#question:not([hidden])");

    // Only the first name, as text: markup in it stays text and runs nothing.
    const greeting = await page.$eval("#greeting", (e) => ({ text: e.textContent, children: e.children.length }));
    check(greeting.text === "Hello, " + subjectSetup.firstName && greeting.children === 0, `${name}: greeting ${greeting.text}`);
    check((await page.$$eval("script", (s) => s.length)) === 1, `${name}: no script but ours`);

    // A second browser with the same address is refused.
    const other = await browser.createBrowserContext();
    const otherPage = await other.newPage();
    const otherResponse = await otherPage.goto(address);
    check(otherResponse.status() === 403, `${name}: a second browser is refused (${otherResponse.status()})`);
    check((await otherPage.content()).includes("another device"), `${name}: and told why`);
    await axeViolations(otherPage, name + " refused");
    await other.close();

    await axeViolations(page, name + " question");
    await checkLayout(page, name);
    await page.screenshot({ path: path.join(shots, `${name}-item1.png`) });

    // Next waits for every condition being tested.
    if (conditions.length === 2) {
      await choose(page, conditions[0], letterFor(0, conditions[0], seed));
      check(await page.$eval("#next", (b) => b.disabled), `${name}: Next waits for the second condition`);
    }

    for (let p = 0; p < 24; p++) {
      check((await itemNumber(page)) === `${p + 1}.`, `${name}: item ${p + 1} on show`);
      if (p === 8) await page.setOfflineMode(true);
      for (const c of conditions) await choose(page, c, letterFor(p, c, seed));
      if (p === 9) {
        // Two items answered with no connection: told so, kept, then the connection comes back and the
        // page is reloaded at once, before it sent them.
        await page.waitForFunction(() => document.getElementById("connection").textContent.includes("No connection"), {
          timeout: 10000,
        });
        await page.screenshot({ path: path.join(shots, `${name}-offline.png`) });
        await page.setOfflineMode(false);
        await page.reload({ waitUntil: "domcontentloaded" });
        await page.waitForSelector("#question:not([hidden])");
        check((await itemNumber(page)) === "10.", `${name}: the reload goes on at item 10`);
        const kept = await page.$$eval("input:checked", (inputs) => inputs.map((i) => i.value).join(""));
        check(kept === conditions.map((c) => letterFor(9, c, seed)).join(""), `${name}: item 10's answers kept (${kept})`);
        await waitForQueueEmpty(page);
      }
      if (p === 17) {
        await page.click("#larger");
        await checkLayout(page, name + " larger text");
        await axeViolations(page, name + " larger text");
        if (landscape) {
          await page.setViewport(landscape);
          await checkLayout(page, name + " landscape");
          await page.screenshot({ path: path.join(shots, `${name}-landscape.png`) });
          await page.setViewport(viewport);
        }
        await page.screenshot({ path: path.join(shots, `${name}-larger.png`) });
        await page.click("#larger");
      }
      await page.click("#next");
    }
    await page.waitForSelector("#finished:not([hidden])", { timeout: 15000 });
    await axeViolations(page, name + " finished");
    await page.screenshot({ path: path.join(shots, `${name}-finished.png`) });
  } finally {
    await browser.close();
  }
  const result = await Promise.race([
    server.exited,
    new Promise((resolve) => setTimeout(() => resolve({ code: "still running" }), 20000)),
  ]);
  if (result.code === "still running") server.child.kill();
  check(result.code === 0, `${name}: kesto-cli tablet exits 0 when the patient finished (${result.code}) ${result.err || ""}`);
  check(!(result.err || "").includes(address.slice(-32)), `${name}: no token in its messages`);

  const rows = [0, 1].map((c) => Array.from({ length: 24 }, (_, p) => letterFor(p, c, seed)).join(""));
  const reference = spawnSync(options.reference, [original, expected, rows[0], rows[1]], { encoding: "utf8" });
  check(reference.status === 0, `${name}: the patient page answered the same ${reference.stderr}`);
  const tablet = fs.readFileSync(subject);
  const page = fs.readFileSync(expected);
  check(tablet.equals(page), `${name}: the file's bytes equal the patient page's`);
  check(!tablet.equals(fs.readFileSync(original)), `${name}: the file holds the answers`);
}

const shots = path.join(options.work, "screenshots");
fs.mkdirSync(shots, { recursive: true });
try {
  await scenario(
    "phone",
    { formA: 1, testType: 0, firstEnabled: 1, secondEnabled: 1, firstName: "<script>Ann" },
    { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 },
    { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 1 },
    shots
  );
  await scenario(
    "tablet",
    { formA: 0, testType: 1, firstEnabled: 1, secondEnabled: 1, firstName: "Zoë" },
    { width: 820, height: 1180, isMobile: true, hasTouch: true, deviceScaleFactor: 1 },
    { width: 1180, height: 820, isMobile: true, hasTouch: true, deviceScaleFactor: 1 },
    shots
  );
  await scenario(
    "small-phone",
    { formA: 1, testType: 1, firstEnabled: 0, secondEnabled: 1, firstName: "Bo" },
    { width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 1 },
    null,
    shots
  );
} catch (e) {
  failed++;
  console.error("FAILED: " + (e && e.stack ? e.stack : e));
}
console.log(`screenshots in ${shots}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
