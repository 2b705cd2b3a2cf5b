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

export async function cardText(app, card) {
  return (await app.byText(card, { role: "region" })).getText();
}

// Waits for the three start-up lines; answers a function that gives the messages after them.
export async function consoleAfterStart(app) {
  await app.waitFor(async () => (await app.consoleMessages()).length >= 3, {
    message: "the start-up lines",
  });
  return async () => (await app.consoleMessages()).slice(3);
}
