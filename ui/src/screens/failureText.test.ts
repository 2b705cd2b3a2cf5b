import { describe, expect, it } from "vitest";
import { failureText } from "./failureText";

describe("failureText", () => {
  const boom = new Error("boom");
  it.each([
    ["an error's message", boom, "fallback", "boom"],
    ["a native error text", "Profile not found", "fallback", "Profile not found"],
    ["an object's text message", { message: "refused" }, "fallback", "refused"],
    [
      "an error without a message, with a fallback",
      new Error(""),
      "Import failed.",
      "Import failed.",
    ],
    ["an empty text, with a fallback", "", "Export failed.", "Export failed."],
    ["a message that is no text", { message: 42 }, "fallback", "fallback"],
    ["an error without a message, written as text", new Error(""), undefined, "Error"],
    ["a number, written as text", 404, undefined, "404"],
    ["nothing, written as text", undefined, undefined, "undefined"],
  ])("%s", (_, failure, fallback, text) => {
    expect(failureText(failure, fallback)).toBe(text);
  });
});
