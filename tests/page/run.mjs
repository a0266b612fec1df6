// The settings page in headless Chromium (the system's own browser, never a downloaded one),
// with a stand-in for the host's window.ipc bridge that records what the page posts.
//   node tests/page/run.mjs [--xml results.xml] [--out folder-for-screenshots]
import { chromium } from "playwright-core";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const pageUrl = pathToFileURL(resolve(here, "../../page/settings.html")).href;
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const xmlPath = option("--xml", null);
const outDir = option("--out", resolve(here, "../../build/page"));
const browserPath = process.env.ZN_CHROMIUM || "/usr/bin/chromium";

// The bridge script the Windows host injects, taken from the program's source as it stands.
const bridgeSource = (() => {
  const text = readFileSync(resolve(here, "../../src/platform/win32/web_view_bridge.hpp"), "utf8");
  const start = text.indexOf('LR"bridge(');
  const end = text.indexOf(')bridge"', start);
  if (start < 0 || end < 0) throw new Error("no bridge script in web_view_bridge.hpp");
  return text.slice(start + 'LR"bridge('.length, end);
})();

const ROUTES = [
  { name: "케지스탄 · 북부 사막 보르낙 순환로", value: "1" },
  { name: "나한투 · 쿠라스트 부두 보르낙 순환로", value: "2" },
  { name: "나한투 · 사무크 보르낙 순환로", value: "3" },
];
const state = (changes = {}) => ({
  choice: "",
  confirmRequest: 0,
  epoch: 0,
  isLocked: false,
  overview: false,
  pickers: true,
  routeName: "",
  routes: ROUTES,
  showExtra: true,
  status: "미니맵 추적 중 · 케지스탄 · 북부 사막 보르낙 순환로",
  ...changes,
});

class Failure extends Error {}
const equal = (actual, expected, what) => {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Failure(`${what}: expected ${e}, got ${a}`);
};
const truthy = (value, what) => {
  if (!value) throw new Failure(what);
};

// A page with the recording bridge, the host's bridge over a recording stand-in of the web
// view's message channel ("injected"), or none; errors thrown inside it fail the test.
async function openPage(browser, { width = 560, height = 140, bridge = true } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  if (bridge === "injected") {
    await page.addInitScript(() => {
      window.__posted = [];
      window.__types = [];
      window.chrome = window.chrome || {};
      window.chrome.webview = {
        postMessage: (message) => {
          window.__types.push(typeof message);
          window.__posted.push(message);
        },
      };
    });
    await page.addInitScript({ content: bridgeSource });
  } else if (bridge) {
    await page.addInitScript(() => {
      window.__posted = [];
      window.ipc = { postMessage: (text) => window.__posted.push(text) };
    });
  }
  await page.goto(pageUrl);
  return {
    page,
    errors,
    push: (s) => page.evaluate((s) => window.updateToolbar(s), s),
    posted: () => page.evaluate(() => window.__posted.slice()),
    // What the page posted since the "ready" at start.
    actions: async () => (await page.evaluate(() => window.__posted.slice(1))).map((t) => JSON.parse(t)),
    dialogOpen: () => page.evaluate(() => document.querySelector("dialog").open),
    close: () => context.close(),
  };
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

test("ReadyOnceAndNothingShownBeforeTheFirstState", async (browser) => {
  const p = await openPage(browser);
  equal(await p.posted(), ['{"action":"ready"}'], "posted at start");
  equal(await p.page.evaluate(() => document.getElementById("toolbar")), null, "toolbar before a state");
  equal(await p.page.evaluate(() => document.body.innerText.trim()), "", "visible text");
  await p.push(state());
  truthy(await p.page.isVisible("text=설정 닫기 (F9)"), "toolbar after the first state");
  equal(await p.posted(), ['{"action":"ready"}'], "a state posts nothing");
  return p;
});

test("ControlsPostExactMessagesOnlyForUserActions", async (browser) => {
  const p = await openPage(browser);
  await p.push(state({ choice: "2" }));
  equal(await p.page.inputValue("select.route"), "2", "route picker shows the choice");
  await p.page.selectOption("select.route", "");
  await p.page.selectOption("select.route", "3");
  await p.page.selectOption("select.mode", "sanctuary_all");
  await p.page.selectOption("select.mode", "auto");
  await p.page.click("input.extra");
  await p.page.click("input.extra");
  await p.page.click("text=설정 닫기 (F9)");
  equal(await p.posted(), [
    '{"action":"ready"}',
    '{"action":"route","value":""}',
    '{"action":"route","value":"3"}',
    '{"action":"mode","value":"1"}',
    '{"action":"mode","value":"0"}',
    '{"action":"extra","value":"0"}',
    '{"action":"extra","value":"1"}',
    '{"action":"close"}',
  ], "posted texts");
  // New states set every control without a message.
  await p.push(state({ choice: "1", overview: true, showExtra: false }));
  await p.push(state({ choice: "", overview: false, showExtra: true, routes: ROUTES.slice(0, 2) }));
  equal((await p.posted()).length, 8, "messages after pushed states");
  equal(await p.page.$$eval("select.route option", (o) => o.map((x) => [x.value, x.textContent])),
        [["", "현재 지역 자동 선택"], ["1", ROUTES[0].name], ["2", ROUTES[1].name]], "route options");
  return p;
});

test("TheInjectedBridgeCarriesEveryMessageToTheChannelAsText", async (browser) => {
  const p = await openPage(browser, { bridge: "injected" });
  await p.push(state());
  await p.page.selectOption("select.route", "");
  await p.page.selectOption("select.route", "3");
  await p.page.selectOption("select.mode", "sanctuary_all");
  await p.page.selectOption("select.mode", "auto");
  await p.page.click("input.extra");
  await p.page.click("input.extra");
  await p.page.keyboard.press("F8");
  await p.page.click("text=프로그램 종료");
  await p.page.click("dialog button.exit");
  await p.page.click("text=설정 닫기 (F9)");
  // One of each row of the host's table, in the order of the actions.
  equal(await p.posted(), [
    '{"action":"ready"}',
    '{"action":"route","value":""}',
    '{"action":"route","value":"3"}',
    '{"action":"mode","value":"1"}',
    '{"action":"mode","value":"0"}',
    '{"action":"extra","value":"0"}',
    '{"action":"extra","value":"1"}',
    '{"action":"hide"}',
    '{"action":"exit"}',
    '{"action":"close"}',
  ], "texts on the channel");
  truthy((await p.page.evaluate(() => window.__types)).every((t) => t === "string"),
         "every message a string, which the host reads as one");
  // The page cannot swap the bridge for another.
  await p.page.evaluate(() => { try { window.ipc = { postMessage: () => {} }; } catch (e) {} });
  await p.page.keyboard.press("F9");
  equal((await p.posted()).slice(-1), ['{"action":"close"}'], "after an attempt to replace it");
  return p;
});

test("WithoutPickersTheSwitchAndQuitStay", async (browser) => {
  const p = await openPage(browser, { height: 108 });
  await p.push(state({ pickers: false }));
  equal(await p.page.isVisible("select.route"), false, "route picker");
  equal(await p.page.isVisible("select.mode"), false, "map picker");
  truthy(await p.page.isVisible("text=경로 외 보르낙 표시"), "sites switch shown");
  truthy(await p.page.isVisible("text=프로그램 종료"), "quit shown");
  return p;
});

test("ExitDialogFollowsConfirmRequests", async (browser) => {
  const p = await openPage(browser);
  await p.push(state({ confirmRequest: 1 }));
  equal(await p.dialogOpen(), true, "opened by request 1");
  await p.page.click("dialog button.cancel");
  equal(await p.dialogOpen(), false, "cancelled");
  await p.push(state({ confirmRequest: 1 }));
  equal(await p.dialogOpen(), false, "the same request again");
  await p.push(state({ confirmRequest: 2 }));
  equal(await p.dialogOpen(), true, "opened by request 2");
  await p.page.click("dialog button.exit");
  equal(await p.dialogOpen(), false, "closed by 종료");
  await p.page.click("text=프로그램 종료");
  equal(await p.dialogOpen(), true, "opened by the quit button");
  equal(await p.actions(), [{ action: "exit" }], "only 종료 posts");
  return p;
});

test("EscapeClosesTheDialogFirstThenTheSettings", async (browser) => {
  const p = await openPage(browser);
  await p.push(state({ confirmRequest: 1 }));
  await p.page.keyboard.press("Escape");
  equal(await p.dialogOpen(), false, "dialog after Escape");
  equal(await p.actions(), [], "Escape in the dialog");
  await p.page.keyboard.press("Escape");
  equal(await p.actions(), [{ action: "close" }], "second Escape");
  return p;
});

test("FunctionKeysWorkEverywhereEscapeNotInAList", async (browser) => {
  const p = await openPage(browser);
  await p.push(state());
  await p.page.focus("select.route");
  await p.page.keyboard.press("Escape");
  await p.page.keyboard.press("F9");
  await p.page.keyboard.press("F8");
  await p.page.click("text=프로그램 종료");
  await p.page.keyboard.press("F9");
  equal(await p.actions(), [{ action: "close" }, { action: "hide" }, { action: "close" }], "posted");
  return p;
});

test("NewEpochStartsAFreshToolbar", async (browser) => {
  const p = await openPage(browser);
  await p.push(state({ confirmRequest: 1 }));
  equal(await p.dialogOpen(), true, "dialog open");
  await p.push(state({ epoch: 1, confirmRequest: 0 }));
  equal(await p.dialogOpen(), false, "dialog after a new epoch");
  equal(await p.page.$$eval("#toolbar", (t) => t.length), 1, "one toolbar");
  await p.push(state({ epoch: 2, confirmRequest: 1 }));
  equal(await p.dialogOpen(), true, "a fresh toolbar with a request opens it");
  return p;
});

test("OddStatesAndAMissingBridgeDoNotBreakThePage", async (browser) => {
  const p = await openPage(browser, { bridge: false });
  await p.page.evaluate(() => {
    window.updateToolbar(null);
    window.updateToolbar(5);
    window.updateToolbar({ routes: "x", status: 7, extra: true });
    window.updateToolbar({ epoch: 0, routes: [null, { name: 1 }], pickers: true, status: "상태" });
  });
  await p.page.click("text=설정 닫기 (F9)");
  await p.page.keyboard.press("F8");
  equal(p.errors, [], "page errors");
  equal(await p.page.textContent("#status"), "상태", "status");
  return p;
});

test("FitsBothPanelSizes", async (browser) => {
  mkdirSync(outDir, { recursive: true });
  for (const [height, pickers] of [[108, false], [140, true]]) {
    const p = await openPage(browser, { height });
    await p.push(state({ pickers }));
    const fit = await p.page.evaluate(() => {
      const box = document.getElementById("toolbar").getBoundingClientRect();
      return { bottom: box.bottom, right: box.right, scrollW: document.documentElement.scrollWidth };
    });
    truthy(fit.bottom <= height && fit.right <= 560 && fit.scrollW <= 560,
           `toolbar overflows 560 x ${height}: ${JSON.stringify(fit)}`);
    await p.page.screenshot({ path: join(outDir, `settings-560x${height}.png`) });
    await p.push(state({ pickers, confirmRequest: 1 }));
    const dialog = await p.page.evaluate(() => {
      const d = document.querySelector("dialog");
      const box = d.getBoundingClientRect();
      return { top: box.top, bottom: box.bottom, scroll: d.scrollHeight - d.clientHeight };
    });
    truthy(dialog.top >= 0 && dialog.bottom <= height && dialog.scroll === 0,
           `exit dialog overflows 560 x ${height}: ${JSON.stringify(dialog)}`);
    await p.page.screenshot({ path: join(outDir, `settings-560x${height}-exit.png`) });
    await p.close();
  }
  return null;
});

const escapeXml = (s) => s.replace(/[<>&"]/g, (c) => ({ "<": "&lt;", ">": "&gt;", "&": "&amp;", '"': "&quot;" })[c]);

async function main() {
  if (!existsSync(browserPath)) {
    console.error(`no browser at ${browserPath} (scripts/setup-deps installs Debian's chromium)`);
    process.exit(1);
  }
  const root = typeof process.getuid === "function" && process.getuid() === 0;
  // The browser's sandbox refuses to start as root.
  const browser = await chromium.launch({ executablePath: browserPath, headless: true, args: root ? ["--no-sandbox"] : [] });
  const results = [];
  for (const t of tests) {
    const started = Date.now();
    let failure = null;
    try {
      const p = await t.body(browser);
      if (p) {
        if (p.errors.length) failure = `page errors: ${p.errors.join("; ")}`;
        await p.close();
      }
    } catch (error) {
      failure = error instanceof Failure ? error.message : String(error && error.stack || error);
    }
    results.push({ name: t.name, failure, seconds: (Date.now() - started) / 1000 });
    console.log(`${failure ? "[  FAILED  ]" : "[       OK ]"} SettingsPage.${t.name}${failure ? "\n  " + failure : ""}`);
  }
  await browser.close();
  const failed = results.filter((r) => r.failure).length;
  if (xmlPath) {
    mkdirSync(dirname(xmlPath), { recursive: true });
    const cases = results.map((r) =>
      `    <testcase name="${r.name}" status="run" result="completed" time="${r.seconds}" classname="SettingsPage">` +
      (r.failure ? `\n      <failure message="${escapeXml(r.failure)}" type=""></failure>\n    ` : "") + "</testcase>").join("\n");
    writeFileSync(xmlPath,
      `<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="${results.length}" failures="${failed}" disabled="0" errors="0" name="page">\n` +
      `  <testsuite name="SettingsPage" tests="${results.length}" failures="${failed}" disabled="0" skipped="0" errors="0">\n${cases}\n  </testsuite>\n</testsuites>\n`);
  }
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
