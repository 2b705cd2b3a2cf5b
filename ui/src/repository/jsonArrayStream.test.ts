import { describe, expect, it } from "vitest";
import { JsonArrayStream } from "./jsonArrayStream";

// Feeds the text in pieces of `size` characters; answers every element handed out and
// whether the stream took the text as one whole array.
function feed(text: string, size: number) {
  const stream = new JsonArrayStream();
  const out: unknown[] = [];
  for (let i = 0; i < text.length; i += size) out.push(...stream.push(text.slice(i, i + size)));
  return { out, whole: stream.complete() };
}

const tricky = JSON.stringify([
  { name: 'a "quoted" name, with [brackets] and {braces}', hash: "\\\\", n: 1.5e3 },
  { nested: [[1, 2], { deep: [] }], empty: "" },
  "text ,] }",
  null,
  [],
]);

describe("JsonArrayStream", () => {
  it.each([1, 2, 3, 7, 64, 10_000])("hands out every element in pieces of %i", (size) => {
    expect(feed(tricky, size)).toEqual({ out: JSON.parse(tricky), whole: true });
    const spaced = ` \n[ ${tricky.slice(1, -1).replaceAll("},{", "} ,\n {")} ]\n `;
    expect(feed(spaced, size)).toEqual({ out: JSON.parse(spaced), whole: true });
  });

  it("hands out elements as soon as they are complete", () => {
    const stream = new JsonArrayStream();
    expect(stream.push('[{"a":1},{"a"')).toEqual([{ a: 1 }]);
    expect(stream.push(":2}")).toEqual([]);
    expect(stream.push("]")).toEqual([{ a: 2 }]);
    expect(stream.complete()).toBe(true);
  });

  it.each([
    ["an empty array", "[]", true],
    ["an object", '{"a":[1]}', false],
    ["a trailing comma", "[1,2,]", false],
    ["a leading comma", "[,1]", false],
    ["text after the array", "[1] x", false],
    ["a second array", "[1][2]", false],
    ["an array cut short", '[{"a":1},{"a"', false],
    ["a broken element", "[1,{]}", false],
    ["text that is not JSON", "<html>", false],
  ])("tells %s from one whole array", (_, text, whole) => {
    for (const size of [1, 4, 100]) expect(feed(text, size).whole).toBe(whole);
  });
  it("gives up on an element that outgrows a mebibyte instead of scanning it again and again", () => {
    const stream = new JsonArrayStream();
    expect(stream.push('[{"a":1},"')).toEqual([{ a: 1 }]);
    for (let i = 0; i < 4; i++) stream.push("x".repeat(256 * 1024));
    expect(stream.failed).toBe(true);
  });
});
