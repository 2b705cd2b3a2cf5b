// Small helpers the screen tests share: tabs, buttons inside a labelled card, console lines
// written after the start-up lines.
import { By } from "selenium-webdriver";

export async function openTab(app, label) {
  await (await app.byText(label, { role: "button" })).click();
}

// The button of that name inside the card (a labelled section) of that name.
export async function cardButton(app, card, label) {
  const region = await app.byText(card, { role: "region" });
  return region.findElement(By.xpath(`.//button[normalize-space(.)="${label}"]`));
}

// The texts of the card's elements that hold text of their own, in document order.
export async function cardTexts(app, card) {
  const region = await app.byText(card, { role: "region" });
  return app.driver.executeScript(
    `return [...arguments[0].querySelectorAll("*")]
       .filter((el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()))
       .map((el) => el.textContent);`,
    region,
  );
}

// Types `text` over the field's whole content (WebDriver's key chords do not reach the page).
export async function replaceText(app, field, text) {
  await app.driver.executeScript("arguments[0].select()", field);
  await field.sendKeys(text);
}

// The console's messages without the lines of the start-up and of the Mod Browser's list
// fetch, which the first tab writes at its own pace.
const FRAME_LINE =
  /^(Loading profiles…|Loaded \d+ profile\(s\)\. |SMAPI |Fetching mod list from server…|Loaded \d+ mod\(s\) from server\.|Error loading mods: )/;

export async function screenLines(app) {
  return (await app.consoleMessages()).filter((line) => !FRAME_LINE.test(line));
}

// The tab whose label holds `label` (the tabs' labels begin with their emoji).
export async function navTab(app, label) {
  await (await app.byText(label, { role: "nav button", exact: false })).click();
}

export async function waitForLine(app, line, timeout = 20_000) {
  await app.waitFor(async () => (await app.consoleMessages()).includes(line), {
    timeout,
    message: `the console line "${line}"`,
  });
}
